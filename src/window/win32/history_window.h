#pragma once
// 编辑 > 修改历史 on Windows: the folder, a report list of the kept commands
// (newest first: time, command with its inputs, files, entries) and the
// buttons 撤销到这里, for the row selected, and 关闭. Modal over its owner,
// resizable; it only shows and chooses: the controller asks and undoes.

#include <windows.h>

#include <optional>

#include "window/window_logic.h"

namespace droprate::window::win32 {

inline constexpr wchar_t kHistoryClassName[] = L"THistoryWindow";
// Its controls' identifiers, for tools that drive it.
inline constexpr int kHistoryListId = 501;
inline constexpr int kHistoryFolderId = 502;
inline constexpr int kUndoBackId = 503;

// The row 撤销到这里 was pressed on, or none once closed.
std::optional<std::size_t> ShowHistoryWindow(HINSTANCE instance, HWND owner, HFONT font,
                                             double scale, const HistoryTable& table);

}  // namespace droprate::window::win32
