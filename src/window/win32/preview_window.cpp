/*
 * Shows what a command would change and returns whether the user agreed to it. ShowPreviewWindow
 * keeps a PreviewState on its stack and passes its address to the window it creates, and
 * PreviewProc gets it back for the messages it handles. The buttons and the close box only record
 * the outcome in that state; the window is destroyed after RunModal returns. The list of lines
 * holds just a count, and each row's text is looked up in the preview when drawn, so the preview
 * must outlive the window.
 */
#include "window/win32/preview_window.h"

#include <algorithm>
#include <string>

#include "droptable/platform/win32/utf16.h"
#include "texts/texts.h"
#include "window/win32/modal_window.h"
#include "window/window_layout.h"

namespace droprate::window::win32 {

namespace {

using droptable::win32::Widen;
using droptable::win32::WidenForDisplay;

struct PreviewState {
  const CommandPreview& preview;
  double scale;
  HWND summary = nullptr, files = nullptr, lines = nullptr, apply = nullptr, cancel = nullptr;
  // Newlines in the summary plus one, which sets the height Lay reserves for it.
  int summaryLines = 1;
  // Handed to RunModal as the sign that the user has finished; applied then tells how, and stays
  // false for cancel and close.
  bool done = false;
  bool applied = false;
};

int Scaled(const PreviewState& state, int length) { return window::Scaled(length, state.scale); }

// At scale 1, a client area of 700 by 500 with a one-line summary puts the lists at y = 32 and the
// buttons at y = 467. The lists are 427 high; the files take 171 of the 684 width and the lines
// the remaining 505 after a margin.
void Lay(HWND window, PreviewState& state) {
  RECT client;
  ::GetClientRect(window, &client);
  const int margin = Scaled(state, 8), line = Scaled(state, 16);
  const int buttonWidth = Scaled(state, 75), buttonHeight = Scaled(state, 25);
  const int width = client.right - 2 * margin;
  const int summaryHeight = state.summaryLines * line;
  const int listsTop = margin + summaryHeight + margin;
  const int buttonsTop = client.bottom - margin - buttonHeight;
  // A tall summary or a low window could make this difference negative, so one line is the least.
  const int listsHeight = std::max(line, buttonsTop - margin - listsTop);
  const int filesWidth = std::max(Scaled(state, 120), width / 4);
  ::MoveWindow(state.summary, margin, margin, width, summaryHeight, TRUE);
  ::MoveWindow(state.files, margin, listsTop, filesWidth, listsHeight, TRUE);
  ::MoveWindow(state.lines, margin + filesWidth + margin, listsTop, width - filesWidth - margin,
               listsHeight, TRUE);
  ::MoveWindow(state.cancel, client.right - margin - buttonWidth, buttonsTop, buttonWidth,
               buttonHeight, TRUE);
  ::MoveWindow(state.apply, client.right - 2 * (margin + buttonWidth) + margin, buttonsTop,
               buttonWidth, buttonHeight, TRUE);
}

// A row number serves directly as an index into preview.files, so the list must keep the order in
// which the files were added. Null when nothing is selected.
const PreviewFile* ChosenFile(const PreviewState& state) {
  const LRESULT row = ::SendMessageW(state.files, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR || row >= static_cast<LRESULT>(state.preview.files.size())) return nullptr;
  return &state.preview.files[static_cast<std::size_t>(row)];
}

// The count must follow the selection, and the repaint is needed because the same row numbers now
// stand for another file's lines.
void ShowChosenFile(PreviewState& state) {
  const PreviewFile* file = ChosenFile(state);
  ::SendMessageW(state.lines, LB_SETCOUNT, file ? file->lines.size() : 0, 0);
  ::InvalidateRect(state.lines, nullptr, TRUE);
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = StateOf<PreviewState>(window, message, lParam);
  if (!state) return ::DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      // Sizes can arrive while the window is still being created, before the children exist;
      // ShowPreviewWindow calls Lay itself once they do.
      if (state->apply) Lay(window, *state);
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {Scaled(*state, 360),
                                                               Scaled(*state, 240)};
      return 0;
    case WM_COMMAND:
      // IDOK is also tested against applicable, because Enter can send it without a click on the
      // button.
      if ((LOWORD(wParam) == IDOK && state->preview.applicable) || LOWORD(wParam) == IDCANCEL) {
        state->applied = LOWORD(wParam) == IDOK;
        state->done = true;
        return 0;
      }
      if (reinterpret_cast<HWND>(lParam) == state->files && HIWORD(wParam) == LBN_SELCHANGE)
        ShowChosenFile(*state);
      return 0;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
          static_cast<UINT>(Scaled(*state, 16));
      return TRUE;
    case WM_DRAWITEM: {
      // A line of the chosen file, drawn when it comes into view.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kPreviewLinesId) break;
      const bool selected = item->itemState & ODS_SELECTED;
      ::FillRect(item->hDC, &item->rcItem,
                 ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      const PreviewFile* file = ChosenFile(*state);
      // An empty list can ask for item -1, which as an unsigned number fails this test, leaving
      // only the background drawn.
      if (file && item->itemID < file->lines.size()) {
        const PreviewLine& line = file->lines[item->itemID];
        ::SetBkMode(item->hDC, TRANSPARENT);
        ::SetTextColor(item->hDC, selected           ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                  : line.mark == '-' ? RGB(176, 0, 0)
                                                     : RGB(0, 128, 0));
        const std::wstring text = WidenForDisplay(ShownLine(*file, line));
        RECT at = item->rcItem;
        at.left += Scaled(*state, 2);
        ::DrawTextW(item->hDC, text.c_str(), static_cast<int>(text.size()), &at,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
      }
      return TRUE;
    }
    case WM_CLOSE:
      // Not passed on, since the default handling would destroy the window while the modal loop
      // still runs.
      state->done = true;
      return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool ShowPreviewWindow(HINSTANCE instance, HWND owner, HFONT font, double scale,
                       const CommandPreview& preview) {
  PreviewState state{preview, scale};
  const std::string& text = preview.summary;
  // "a\nb" gives 2, and an empty summary still gets 1.
  state.summaryLines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));

  // As large as the design's preview, within the work area of the owner's screen.
  HWND window = MakeModalWindow(instance, owner, kPreviewClassName, &PreviewProc,
                                std::string(texts::kPreviewCaption), window::Scaled(720, scale),
                                window::Scaled(520, scale), &state);
  const auto child = [&](const wchar_t* kind, const std::wstring& label, DWORD style, int id) {
    return MakeChild(window, font, kind, label, style, id);
  };
  state.summary = child(L"STATIC", WidenForDisplay(text), SS_LEFT | SS_NOPREFIX, kPreviewSummaryId);
  // Without LBS_SORT, as ChosenFile relies on the rows keeping the order of preview.files.
  state.files = child(L"LISTBOX", L"",
                      WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                      kPreviewFilesId);
  // LBS_NODATA needs a fixed-height owner-drawn list without strings or sorting, and is what lets
  // LB_SETCOUNT set the number of rows.
  state.lines = child(
      L"LISTBOX", L"",
      WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT,
      kPreviewLinesId);
  state.apply = child(L"BUTTON", Widen(texts::kApply), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK);
  state.cancel = child(L"BUTTON", Widen(texts::kCancel), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL);
  // A command that found nothing to work on has nothing to apply.
  ::EnableWindow(state.apply, preview.applicable);
  ::SendMessageW(state.files, LB_INITSTORAGE, preview.files.size(), preview.files.size() * 32);
  ::SendMessageW(state.files, WM_SETREDRAW, FALSE, 0);
  for (const PreviewFile& file : preview.files)
    ::SendMessageW(state.files, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(WidenForDisplay(file.name).c_str()));
  ::SendMessageW(state.files, WM_SETREDRAW, TRUE, 0);
  if (!preview.files.empty()) ::SendMessageW(state.files, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the first file's lines must be shown by hand.
  ShowChosenFile(state);
  Lay(window, state);

  // Modal: the owner takes nothing until the preview closes.
  RunModal(owner, window, preview.applicable ? state.apply : state.cancel, state.done);
  ::DestroyWindow(window);
  return state.applied;
}

}  // namespace droprate::window::win32
