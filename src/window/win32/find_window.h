#pragma once
// 查看 > 查找物品 on Windows: the item field, 查找, a report list of where the
// item drops (the controller's rows, sorted by a click on any column's
// header, the chance column from the most common to the rarest), the folder
// searched above it and the line under it. Double-clicking a row adds its
// monster to the monster list, and a line at the bottom says so.
// Modal over its owner, resizable, never larger than the screen's work area.

#include <windows.h>

#include "window/window_controller.h"

namespace droprate::window::win32 {

inline constexpr wchar_t kFindClassName[] = L"TFindWindow";
// Its controls' identifiers, for tools that drive it.
inline constexpr int kFindItemId = 401;
inline constexpr int kFindListId = 402;
inline constexpr int kFindMessageId = 403;
inline constexpr int kFindFolderId = 404;
inline constexpr int kFindAddedId = 405;

void ShowFindWindow(HINSTANCE instance, HWND owner, HFONT font, double scale,
                    WindowFace::FindHandler& handler);

}  // namespace droprate::window::win32
