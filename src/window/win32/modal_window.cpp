#include "window/win32/modal_window.h"

#include <algorithm>

namespace droprate::window::win32 {

RECT PlaceOver(HWND owner, int width, int height) {
  RECT ownerPlace;
  ::GetWindowRect(owner, &ownerPlace);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  width = std::min<int>(width, (work.right - work.left) * 9 / 10);
  height = std::min<int>(height, (work.bottom - work.top) * 9 / 10);
  const int left = std::clamp<int>((ownerPlace.left + ownerPlace.right - width) / 2, work.left,
                                   work.right - width);
  const int top = std::clamp<int>((ownerPlace.top + ownerPlace.bottom - height) / 2, work.top,
                                  work.bottom - height);
  return {left, top, left + width, top + height};
}

void RunModal(HWND owner, HWND window, HWND focus, const bool& done) {
  ::EnableWindow(owner, FALSE);
  ::ShowWindow(window, SW_SHOW);
  ::SetFocus(focus);
  MSG message{};
  while (!done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(window, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (message.message == WM_QUIT && !done) ::PostQuitMessage(static_cast<int>(message.wParam));
  ::EnableWindow(owner, TRUE);
}

}  // namespace droprate::window::win32
