/*
 * Builds windows that block their owner and runs them on a nested message loop. The window is
 * created hidden at a place worked out from the owner, its controls are added with no size, and
 * the loop then shows it and pumps messages until the caller's flag turns true. The window's
 * procedure gets the caller's state through the creation parameter.
 */
#include "window/win32/modal_window.h"

#include <algorithm>

#include "droptable/platform/win32/utf16.h"

namespace droprate::window::win32 {

RECT PlaceOver(HWND owner, int width, int height) {
  RECT ownerPlace;
  ::GetWindowRect(owner, &ownerPlace);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // Capping at nine tenths also keeps the clamps below valid, since their upper bound then stays
  // above the lower one. A work area 1920 wide limits the width to 1728.
  width = std::min<int>(width, (work.right - work.left) * 9 / 10);
  height = std::min<int>(height, (work.bottom - work.top) * 9 / 10);
  // Half of left plus right minus width centres it: an owner from 100 to 900 and a width of 400
  // give 300.
  const int left = std::clamp<int>((ownerPlace.left + ownerPlace.right - width) / 2, work.left,
                                   work.right - width);
  const int top = std::clamp<int>((ownerPlace.top + ownerPlace.bottom - height) / 2, work.top,
                                  work.bottom - height);
  return {left, top, left + width, top + height};
}

HWND MakeModalWindow(HINSTANCE instance, HWND owner, const wchar_t* className, WNDPROC procedure,
                     const std::string& caption, int width, int height, void* state) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!::GetClassInfoExW(instance, className, &windowClass)) {
    // Starts from zeros again, so nothing from the failed lookup gets registered.
    windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    ::RegisterClassExW(&windowClass);
  }
  const RECT place = PlaceOver(owner, width, height);
  return ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, className,
                           droptable::win32::Widen(caption).c_str(),
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, owner,
                           nullptr, instance, state);
}

HWND MakeChild(HWND window, HFONT font, const wchar_t* kind, const std::wstring& text, DWORD style,
               int id) {
  // For a child window the menu argument carries the control's id.
  HWND made = ::CreateWindowExW(
      0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE)), nullptr);
  ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return made;
}

void RunModal(HWND owner, HWND window, HWND focus, const bool& done) {
  ::EnableWindow(owner, FALSE);
  ::ShowWindow(window, SW_SHOW);
  ::SetFocus(focus);
  // Zeroed because the loop may not run at all, and the type is still read after it.
  MSG message{};
  // GetMessageW gives 0 for a quit and -1 for an error, and both end the loop.
  while (!done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(window, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // This loop has taken the quit message off the queue, so it is posted again for the outer loop
  // to end too.
  if (message.message == WM_QUIT && !done) ::PostQuitMessage(static_cast<int>(message.wParam));
  ::EnableWindow(owner, TRUE);
}

}  // namespace droprate::window::win32
