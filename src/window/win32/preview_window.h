#pragma once
// The preview of a command (window/preview.h) on Windows: its summary, the
// changed files one a row, and the chosen file's lines, removed in red and
// added in green, drawn only as they scroll into view (an owner-drawn list
// that holds no strings), with 应用 and 取消. Modal over its owner,
// resizable, never larger than the screen's work area.

#include <windows.h>

#include "window/preview.h"

namespace droprate::window::win32 {

inline constexpr wchar_t kPreviewClassName[] = L"TPreviewWindow";
// The lists' identifiers, for tools that read the window.
inline constexpr int kPreviewFilesId = 301;
inline constexpr int kPreviewLinesId = 302;
inline constexpr int kPreviewSummaryId = 303;

// True for 应用. font and scale are the main window's.
bool ShowPreviewWindow(HINSTANCE instance, HWND owner, HFONT font, double scale,
                       const CommandPreview& preview);

}  // namespace droprate::window::win32
