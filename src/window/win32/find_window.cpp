/*
 * Runs the modal item search on plain Win32 controls. ShowFindWindow builds the window around a
 * FindState on its own stack and stays in RunModal until the state is done. Meanwhile FindProc
 * sends Enter to Search, which asks the handler and refills the list, header clicks to
 * CompareRows, and double-clicks to the handler's AddMonster. Each list item carries its rank, the
 * index of its row in found, so sorting moves items without touching the data, and a new search
 * replaces both.
 */
#include "window/win32/find_window.h"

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

using droptable::win32::Narrow;
using droptable::win32::Widen;
using droptable::win32::WidenForDisplay;

// Counted from zero, in the order of texts::FoundColumns and of a row's cells; if that order
// changes, this must follow.
constexpr int kChanceColumn = 1;

// Shared by the window procedure and ShowFindWindow, which fills it by position: the order of
// these fields must match its brace list. The handles stay null until their controls are made.
struct FindState {
  WindowFace::FindHandler& handler;
  HWND owner;
  double scale;
  HWND label = nullptr, item = nullptr, find = nullptr, folder = nullptr, list = nullptr,
       message = nullptr, added = nullptr;
  // rows and monsters are both looked up by rank, the position the handler gave them, not by the
  // place in the sorted list.
  FoundRows found;
  bool done = false;
  // The column the rows were last sorted by, and how; a search starts anew.
  int sortColumn = -1;
  bool descending = false;
};

void Lay(HWND window, const FindState& state) {
  RECT client;
  ::GetClientRect(window, &client);
  const auto scaled = [&](int length) { return window::Scaled(length, state.scale); };
  const int margin = scaled(8), line = scaled(16), field = scaled(22);
  const int labelWidth = scaled(80), buttonWidth = scaled(75);
  // The x of the right-hand edge, not a width: a control over the full width is right - margin
  // wide.
  const int right = client.right - margin;
  ::MoveWindow(state.label, margin, margin + scaled(4), labelWidth, line, TRUE);
  ::MoveWindow(state.find, right - buttonWidth, margin, buttonWidth, field + scaled(2), TRUE);
  ::MoveWindow(state.item, margin + labelWidth, margin,
               right - buttonWidth - margin - (margin + labelWidth), field, TRUE);
  const int folderTop = margin + field + margin;
  ::MoveWindow(state.folder, margin, folderTop, right - margin, line, TRUE);
  const int listTop = folderTop + line + scaled(4);
  // Two lines: what was not searched or followed goes on after the counts;
  // then what a double-click added.
  const int addedTop = client.bottom - margin - line;
  // The top rows are placed from above and the two text controls from below, and the list gets
  // what is left. At scale 1 and a client height of 400, addedTop is 376, messageTop 344 and
  // listTop 58, so the list is 344 - 8 - 58 = 278 high; in a very low window it still keeps one
  // line.
  const int messageTop = addedTop - 2 * line;
  ::MoveWindow(state.list, margin, listTop, right - margin,
               std::max(line, messageTop - margin - listTop), TRUE);
  ::MoveWindow(state.message, margin, messageTop, right - margin, 2 * line, TRUE);
  ::MoveWindow(state.added, margin, addedTop, right - margin, line, TRUE);
}

void Search(HWND window, FindState& state) {
  // One more than the length, as GetWindowTextW counts the closing null in the buffer size. For
  // three characters the buffer holds four, the call returns 3, and the resize cuts the null off.
  std::wstring typed(static_cast<std::size_t>(::GetWindowTextLengthW(state.item)) + 1, L'\0');
  typed.resize(static_cast<std::size_t>(
      ::GetWindowTextW(state.item, typed.data(), static_cast<int>(typed.size()))));
  state.found = state.handler.Search(Narrow(typed));
  // The new rows go in by rank, so no column counts as sorted and the first click on any of them
  // sorts ascending.
  state.sortColumn = -1;
  state.descending = false;
  // The search let the main window take input and the focus again; this
  // window is still modal, and in front.
  ::EnableWindow(state.owner, FALSE);
  ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetActiveWindow(window);
  ::SetFocus(state.item);
  ::SendMessageW(state.list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(state.list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t row = 0; row < state.found.rows.size(); ++row) {
    const std::vector<std::string>& cells = state.found.rows[row];
    // Column 0 has to come first: it inserts the item, and the later columns only set text on an
    // item that exists.
    for (std::size_t column = 0; column < cells.size(); ++column) {
      std::wstring text = WidenForDisplay(cells[column]);
      LVITEMW item{};
      item.iItem = static_cast<int>(row);
      item.iSubItem = static_cast<int>(column);
      // The parameter belongs to the whole item, not to a cell, so only the insert passes it.
      item.mask = LVIF_TEXT | (column == 0 ? LVIF_PARAM : 0);
      item.pszText = text.data();
      item.lParam = static_cast<LPARAM>(row);  // its rank: the most common first
      ::SendMessageW(state.list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                     column == 0 ? 0 : row, reinterpret_cast<LPARAM>(&item));
    }
  }
  // As wide as what they hold, and never narrower than their heading, in
  // the heading's font with room for the sort arrow: with no rows (nothing
  // found) the list sizes a column by less than it takes.
  HWND header = reinterpret_cast<HWND>(::SendMessageW(state.list, LVM_GETHEADER, 0, 0));
  // A fresh DC has the system's default font, so the header's own is selected for measuring; the
  // former one is put back before the DC is released.
  HDC dc = ::GetDC(header);
  const HGDIOBJ before =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0)));
  const std::vector<std::string> headings = texts::FoundColumns();
  for (int column = 0; column < static_cast<int>(headings.size()); ++column) {
    const std::wstring heading = Widen(headings[static_cast<std::size_t>(column)]);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, heading.c_str(), static_cast<int>(heading.size()), &extent);
    // A heading 48 pixels wide at scale 1 gives at least 48 + 24 = 72, and a column that the list
    // sizes narrower is widened to that.
    const int narrowest = extent.cx + window::Scaled(24, state.scale);
    ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
    if (::SendMessageW(state.list, LVM_GETCOLUMNWIDTH, column, 0) < narrowest)
      ::SendMessageW(state.list, LVM_SETCOLUMNWIDTH, column, narrowest);
  }
  ::SelectObject(dc, before);
  ::ReleaseDC(header, dc);
  ::SendMessageW(state.list, WM_SETREDRAW, TRUE, 0);
  ::SetWindowTextW(state.folder, WidenForDisplay(state.found.folder).c_str());
  ::SetWindowTextW(state.message, WidenForDisplay(state.found.message).c_str());
  ::SetWindowTextW(state.added, L"");
}

struct SortBy {
  const FindState* state;
  int column;
  bool descending;
};

// LVM_SORTITEMS passes the parameters of the two items, here their ranks, not their positions in
// the list.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM by) {
  const auto& sort = *reinterpret_cast<const SortBy*>(by);
  int order = 0;
  if (sort.column == kChanceColumn) {
    // A lower rank is more common, so comparing ranks sorts by chance without reading the text of
    // the cell.
    order = a < b ? -1 : a > b ? 1 : 0;
  } else {
    const auto& rows = sort.state->found.rows;
    const std::wstring left = Widen(rows[static_cast<std::size_t>(a)][sort.column]);
    const std::wstring right = Widen(rows[static_cast<std::size_t>(b)][sort.column]);
    // CompareStringW returns 1, 2 or 3 for less, equal or greater; taking 2 away gives -1, 0 or 1.
    order = ::CompareStringW(LOCALE_USER_DEFAULT, 0, left.c_str(), -1, right.c_str(), -1) - 2;
    // Equal texts fall back to rank, so no two rows tie. Descending turns this round too: of ranks
    // 4 and 7 with the same text, 4 comes first ascending and 7 first descending.
    if (order == 0) order = a < b ? -1 : a > b ? 1 : 0;
  }
  return sort.descending ? -order : order;
}

LRESULT CALLBACK FindProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = StateOf<FindState>(window, message, lParam);
  if (!state) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      // A size message can come while the window is still being created and has no controls;
      // ShowFindWindow calls Lay itself once they are made.
      if (state->message) Lay(window, *state);
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {window::Scaled(360, state->scale),
                                                               window::Scaled(240, state->scale)};
      return 0;
    case WM_COMMAND:
      // Enter, or 查找, searches; Escape closes.
      if (LOWORD(wParam) == IDOK) Search(window, *state);
      if (LOWORD(wParam) == IDCANCEL) state->done = true;
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != state->list) break;
      if (header->code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
        // Must be worked out before sortColumn changes. The first click on column 2 gives
        // ascending, the second descending, the third ascending again; a click on another column
        // starts ascending.
        state->descending = column == state->sortColumn && !state->descending;
        state->sortColumn = column;
        // It may live on the stack because SendMessageW returns only after the sort is finished.
        SortBy by{state, column, state->descending};
        ::SendMessageW(state->list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&by),
                       reinterpret_cast<LPARAM>(&CompareRows));
        return 0;
      }
      if (header->code == NM_DBLCLK) {
        const int at = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        // A double-click below the last row reports -1.
        if (at < 0) return 0;
        LVITEMW item{};
        // After a sort the position no longer tells the row, so the rank is read back from the
        // item.
        item.mask = LVIF_PARAM;
        item.iItem = at;
        ::SendMessageW(state->list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        const auto rank = static_cast<std::size_t>(item.lParam);
        if (rank < state->found.monsters.size())
          ::SetWindowTextW(
              state->added,
              WidenForDisplay(state->handler.AddMonster(state->found.monsters[rank])).c_str());
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // DefWindowProcW would destroy the window here; setting done leaves that to ShowFindWindow,
      // after its loop has ended.
      state->done = true;
      return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ShowFindWindow(HINSTANCE instance, HWND owner, HFONT font, double scale,
                    WindowFace::FindHandler& handler) {
  // Registers the list view's class, without which creating the list would fail.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);

  FindState state{handler, owner,   scale,   nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, {},      false,   -1,      false};
  HWND window =
      MakeModalWindow(instance, owner, kFindClassName, &FindProc, std::string(texts::kFindCaption),
                      window::Scaled(640, scale), window::Scaled(420, scale), &state);
  const auto child = [&](const wchar_t* kind, const std::wstring& text, DWORD style, int id) {
    return MakeChild(window, font, kind, text, style, id);
  };
  state.label = child(L"STATIC", Widen(texts::kFindItemLabel), SS_LEFT | SS_NOPREFIX, 0);
  state.item = child(L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kFindItemId);
  state.find = child(L"BUTTON", Widen(texts::kFindButton), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
  state.list = child(WC_LISTVIEWW, L"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS,
                     kFindListId);
  ::SendMessageW(state.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  const std::vector<std::string> columns = texts::FoundColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::wstring title = Widen(columns[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = title.data();
    // Only starting widths, with more room for the fourth column; each search sizes the columns
    // anew.
    column.cx = window::Scaled(i == 3 ? 160 : 80, scale);
    ::SendMessageW(state.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // SS_PATHELLIPSIS shortens a long path in the middle, so its end stays readable, and SS_NOPREFIX
  // shows an & in it as it is.
  state.folder = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kFindFolderId);
  state.message = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kFindMessageId);
  state.added = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kFindAddedId);
  Lay(window, state);
  RunModal(owner, window, state.item, state.done);
  ::DestroyWindow(window);
}

}  // namespace droprate::window::win32
