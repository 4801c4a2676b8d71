/*
 * Shows the kept commands in a modal Win32 window and returns the row to undo back to, if one was
 * chosen. ShowHistoryWindow makes the controls, fills the list once from the table and then waits
 * in RunModal, while HistoryProc handles layout, selection and buttons. Both work on one
 * HistoryState on the stack of ShowHistoryWindow: the undo button sets chosen and done, and every
 * other way out sets done alone. The list is not sorted, so a position in it is also an index into
 * table.rows.
 */
#include "window/win32/history_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "droptable/platform/win32/utf16.h"
#include "texts/texts.h"
#include "window/win32/modal_window.h"
#include "window/window_layout.h"

namespace droprate::window::win32 {

namespace {

using droptable::win32::Widen;
using droptable::win32::WidenForDisplay;

// ShowHistoryWindow fills this by position, so a new or moved field needs the same change in its
// brace list.
struct HistoryState {
  double scale;
  HWND folder = nullptr, list = nullptr, undoBack = nullptr, close = nullptr;
  std::optional<std::size_t> chosen;
  bool done = false;
};

void Lay(HWND window, const HistoryState& state) {
  RECT client;
  ::GetClientRect(window, &client);
  const auto scaled = [&](int length) { return window::Scaled(length, state.scale); };
  const int margin = scaled(8), line = scaled(16);
  const int buttonWidth = scaled(88), buttonHeight = scaled(25);
  const int right = client.right - margin;
  ::MoveWindow(state.folder, margin, margin, right - margin, line, TRUE);
  const int listTop = margin + line + scaled(4);
  const int buttonsTop = client.bottom - margin - buttonHeight;
  const int listWidth = right - margin;
  ::MoveWindow(state.list, margin, listTop, listWidth,
               std::max(line, buttonsTop - margin - listTop), TRUE);
  // The time and the counts as wide as they need; the command takes the rest.
  const int time = scaled(150), count = scaled(56);
  // Room for a vertical scroll bar is kept free, so that its appearing does not bring a horizontal
  // one. With a list 584 wide at scale 1 and a bar of 17, the command gets 584 - 150 - 112 - 17 -
  // 4 = 301; in a narrow window it never falls below the width of a count.
  const int rest = listWidth - time - 2 * count - ::GetSystemMetrics(SM_CXVSCROLL) - scaled(4);
  ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, 0, time);
  ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, 1, std::max(count, rest));
  ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, 2, count);
  ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, 3, count);
  ::MoveWindow(state.close, right - buttonWidth, buttonsTop, buttonWidth, buttonHeight, TRUE);
  ::MoveWindow(state.undoBack, right - 2 * buttonWidth - margin, buttonsTop, buttonWidth,
               buttonHeight, TRUE);
}

// Starting from -1 searches the whole list from its first item, and the result is -1 when nothing
// is selected. The list allows a single selection, so the first hit is the only one.
int SelectedRow(const HistoryState& state) {
  return static_cast<int>(
      ::SendMessageW(state.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

LRESULT CALLBACK HistoryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = StateOf<HistoryState>(window, message, lParam);
  if (!state) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      // The close button is made last, so once its handle is set the other controls exist too; an
      // earlier size message is skipped, and ShowHistoryWindow calls Lay itself.
      if (state->close) Lay(window, *state);
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {window::Scaled(360, state->scale),
                                                               window::Scaled(200, state->scale)};
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kUndoBackId) {
        const int row = SelectedRow(*state);
        // With no row selected the command is ignored and the window stays open.
        if (row < 0) return 0;
        state->chosen = static_cast<std::size_t>(row);
        state->done = true;
      }
      // Escape and 关闭.
      if (LOWORD(wParam) == IDCANCEL) state->done = true;
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // This comes when a row loses the selection as well as when one gains it, so the list is
      // asked again each time; clicking into the empty area disables the button.
      if (header->hwndFrom == state->list && header->code == LVN_ITEMCHANGED)
        ::EnableWindow(state->undoBack, SelectedRow(*state) >= 0);
      break;
    }
    case WM_CLOSE:
      // Only ends the loop, as DefWindowProcW would destroy the window at once; ShowHistoryWindow
      // does that afterwards.
      state->done = true;
      return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::optional<std::size_t> ShowHistoryWindow(HINSTANCE instance, HWND owner, HFONT font,
                                             double scale, const HistoryTable& table) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  HistoryState state{scale, nullptr, nullptr, nullptr, nullptr, std::nullopt, false};
  HWND window = MakeModalWindow(instance, owner, kHistoryClassName, &HistoryProc,
                                std::string(texts::kHistoryCaption), window::Scaled(620, scale),
                                window::Scaled(320, scale), &state);
  const auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD style, int id) {
    return MakeChild(window, font, kind, text, style, id);
  };
  state.folder = child(L"STATIC", WidenForDisplay(table.folder),
                       SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kHistoryFolderId);
  state.list = child(WC_LISTVIEWW, L"",
                     WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                     kHistoryListId);
  ::SendMessageW(state.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  const std::vector<std::string> columns = texts::HistoryColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring title = Widen(columns[i]);
    LVCOLUMNW column{};
    // No width is given here, since Lay sets all four.
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = i >= 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;  // the counts, as numbers line up
    column.pszText = title.data();
    ::SendMessageW(state.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
      std::wstring text = WidenForDisplay(table.rows[row][column]);
      LVITEMW item{};
      item.iItem = static_cast<int>(row);
      item.iSubItem = static_cast<int>(column);
      // Unlike a list that can be sorted, this one needs no parameter on its items: the position
      // is enough. Column 0 inserts the item, and the other columns then fill in its cells.
      item.mask = LVIF_TEXT;
      item.pszText = text.data();
      ::SendMessageW(state.list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                     column == 0 ? 0 : row, reinterpret_cast<LPARAM>(&item));
    }
  }
  state.undoBack =
      child(L"BUTTON", Widen(texts::kUndoToHere), BS_PUSHBUTTON | WS_TABSTOP, kUndoBackId);
  ::EnableWindow(state.undoBack, FALSE);
  // With the identifier IDCANCEL a click takes the same path as Escape.
  state.close =
      child(L"BUTTON", Widen(texts::kCloseButton), BS_DEFPUSHBUTTON | WS_TABSTOP, IDCANCEL);
  Lay(window, state);
  RunModal(owner, window, state.list, state.done);
  ::DestroyWindow(window);
  // The state outlives the window, so the choice can still be read after the window is destroyed.
  return state.chosen;
}

}  // namespace droprate::window::win32
