#pragma once
// What the window's own modal windows (the preview, the find window) share:
// a place over their owner within its screen's work area, and a message
// loop that keeps the owner from input until they are done.

#include <windows.h>

namespace droprate::window::win32 {

// A window of at most width × height (and 90 % of the work area), centred
// over owner and within the work area of owner's screen.
RECT PlaceOver(HWND owner, int width, int height);

// Shows window and runs its messages until done is set; owner takes no
// input meanwhile. Tab, Enter and Escape work as in a dialog. A quit asked
// for meanwhile is passed on.
void RunModal(HWND owner, HWND window, HWND focus, const bool& done);

}  // namespace droprate::window::win32
