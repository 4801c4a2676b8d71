#pragma once
// What the window's own modal windows (the preview, the find window) share:
// a place over their owner within its screen's work area, and a message
// loop that keeps the owner from input until they are done.

#include <windows.h>

#include <string>

namespace droprate::window::win32 {

// A window of at most width × height (and 90 % of the work area), centred
// over owner and within the work area of owner's screen.
RECT PlaceOver(HWND owner, int width, int height);

// A captioned, resizable window of the class (registered at the first
// call), placed over owner as PlaceOver says; state reaches the window's
// procedure (StateOf) from its first message on.
HWND MakeModalWindow(HINSTANCE instance, HWND owner, const wchar_t* className, WNDPROC procedure,
                     const std::string& caption, int width, int height, void* state);
template <class State>
State* StateOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE)
    ::SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  return reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}
// A control of the window, in its font; laid out later.
HWND MakeChild(HWND window, HFONT font, const wchar_t* kind, const std::wstring& text, DWORD style,
               int id);

// Shows window and runs its messages until done is set; owner takes no
// input meanwhile. Tab, Enter and Escape work as in a dialog. A quit asked
// for meanwhile is passed on.
void RunModal(HWND owner, HWND window, HWND focus, const bool& done);

}  // namespace droprate::window::win32
