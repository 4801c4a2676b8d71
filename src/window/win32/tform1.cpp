#include "window/win32/tform1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "droptable/platform/win32/utf16.h"
#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/key_filter.h"
#include "window/maker_info.h"
#include "window/monster_list.h"
#include "window/win32/find_window.h"
#include "window/win32/history_window.h"
#include "window/win32/name_completion.h"
#include "window/win32/preview_window.h"
#include "window/window_layout.h"

namespace droprate::window::win32 {

namespace {

using droptable::win32::Narrow;
using droptable::win32::Widen;
using droptable::win32::WidenForDisplay;

constexpr wchar_t kClassName[] = L"TForm1";
constexpr wchar_t kWorkClassName[] = L"TWorkWindow";
constexpr DWORD kRepaintIntervalMs = 40;

// The role of one of the window's controls; None for any other window.
window::Role RoleOf(HWND control) {
  const window::ControlSpec* found = window::ControlWithId(::GetDlgCtrlID(control));
  return found ? found->role : window::Role::None;
}

COLORREF ColourOf(const window::Colour& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// What a message shows: its caption and text, the details it opens on
// request (none when empty), its icon, and whether it asks yes or no.
struct MessageArgs {
  // Choice: the question's own answers (choices) and 取消.
  enum class Kind { Notice, Warning, Error, Question, Choice };
  Kind kind = Kind::Notice;
  std::string caption;
  std::string text;
  std::string details;
  std::vector<std::string> choices;  // with Choice: pressed as kFirstChoice, kFirstChoice + 1, ...
};

constexpr int kFirstChoice = 1101;

// A task dialog does not scroll: at most this many lines of details stand in
// it, and 复制详情 copies all of them.
constexpr std::size_t kDetailLinesShown = 20;
constexpr int kCopyDetailsButton = 1001;

bool CopyToClipboard(HWND owner, const std::wstring& text) {
  if (!::OpenClipboard(owner)) return false;
  ::EmptyClipboard();
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  bool copied = false;
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* at = ::GlobalLock(memory)) {
      std::memcpy(at, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      copied = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!copied) ::GlobalFree(memory);  // the clipboard owns it only once set
  }
  ::CloseClipboard();
  return copied;
}

// The clipboard's text, as UTF-16; empty when it holds none.
std::u16string ClipboardText(HWND owner) {
  std::u16string text;
  if (!::OpenClipboard(owner)) return text;
  if (HANDLE memory = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* at = static_cast<const char16_t*>(::GlobalLock(memory))) {
      // Never past the memory the clipboard holds, terminated or not.
      const std::size_t most = ::GlobalSize(memory) / sizeof(char16_t);
      std::size_t length = 0;
      while (length < most && at[length] != 0) ++length;
      text.assign(at, length);
      ::GlobalUnlock(memory);
    }
  }
  ::CloseClipboard();
  return text;
}

HRESULT CALLBACK OnTaskDialog(HWND dialog, UINT notification, WPARAM button, LPARAM,
                              LONG_PTR details) {
  if (notification == TDN_BUTTON_CLICKED && button == kCopyDetailsButton) {
    CopyToClipboard(dialog, *reinterpret_cast<const std::wstring*>(details));
    return S_FALSE;  // the dialog stays open
  }
  return S_OK;
}

// Shows a message as a task dialog, the details below a 显示详情 toggle like
// the details area of a Qt message box; a message box where version 6 of the
// common controls is missing. The button pressed: IDOK, IDYES, IDNO, IDCANCEL
// or a choice's.
int ShowMessageBox(HWND owner, const MessageArgs& args) {
  const std::wstring caption = WidenForDisplay(args.caption);
  std::wstring text = WidenForDisplay(args.text);
  const bool question = args.kind == MessageArgs::Kind::Question;
  const bool choice = args.kind == MessageArgs::Kind::Choice;
  std::vector<std::wstring> choiceTexts;
  std::vector<TASKDIALOG_BUTTON> choiceButtons;
  for (const std::string& label : args.choices) choiceTexts.push_back(Widen(label));
  for (std::size_t i = 0; i < choiceTexts.size(); ++i)
    choiceButtons.push_back({kFirstChoice + static_cast<int>(i), choiceTexts[i].c_str()});
  using TaskDialogCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  static const auto taskDialog = reinterpret_cast<TaskDialogCall>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
  if (taskDialog) {
    const std::wstring allDetails = WidenForDisplay(args.details);
    const std::wstring shownDetails =
        WidenForDisplay(window::DetailsInPart(args.details, kDetailLinesShown));
    // Wine's task dialog sizes the expand button to its text alone, then
    // draws the text beside the arrow with less room, so "隐藏详情" broke onto
    // a second line that was cut off. Trailing blanks widen the button; the
    // line breaks at the first of them, and what falls off is blank.
    const std::wstring kRoom = L" \u3000\u3000\u3000";
    const std::wstring show = Widen(texts::kShowDetails) + kRoom;
    const std::wstring hide = Widen(texts::kHideDetails) + kRoom;
    const std::wstring copy = Widen(texts::kCopyDetails);
    const TASKDIALOG_BUTTON copyButton{kCopyDetailsButton, copy.c_str()};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = question ? TDCBF_YES_BUTTON | TDCBF_NO_BUTTON
                             : choice ? TDCBF_CANCEL_BUTTON
                                      : TDCBF_OK_BUTTON;
    config.nDefaultButton = question ? IDNO : choice ? kFirstChoice : IDOK;
    config.pszWindowTitle = caption.c_str();
    if (choice) {
      config.cButtons = static_cast<UINT>(choiceButtons.size());
      config.pButtons = choiceButtons.data();
    }
    if (question || choice) {
      // A task dialog has no question mark of its own.
      config.dwFlags |= TDF_USE_HICON_MAIN;
      config.hMainIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32514));  // IDI_QUESTION
    } else {
      config.pszMainIcon = args.kind == MessageArgs::Kind::Error     ? TD_ERROR_ICON
                           : args.kind == MessageArgs::Kind::Warning ? TD_WARNING_ICON
                                                                     : TD_INFORMATION_ICON;
    }
    config.pszContent = text.c_str();
    if (!args.details.empty()) {
      config.pszExpandedInformation = shownDetails.c_str();
      config.pszCollapsedControlText = show.c_str();
      config.pszExpandedControlText = hide.c_str();
      config.cButtons = 1;
      config.pButtons = &copyButton;
      config.pfCallback = OnTaskDialog;
      config.lpCallbackData = reinterpret_cast<LONG_PTR>(&allDetails);
    }
    int pressed = 0;
    if (SUCCEEDED(taskDialog(&config, &pressed, nullptr, nullptr))) return pressed;
  }
  UINT style = MB_OK | MB_ICONINFORMATION;
  if (args.kind == MessageArgs::Kind::Error) style = MB_OK | MB_ICONSTOP;
  if (args.kind == MessageArgs::Kind::Warning) style = MB_OK | MB_ICONWARNING;
  if (question) style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
  if (choice && args.choices.size() == 2) {
    // A message box has no buttons of our own: 是 and 否 stand for the two.
    text += Widen("\n\n是：" + args.choices[0] + "　否：" + args.choices[1]);
    const int pressed =
        ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    return pressed == IDYES ? kFirstChoice : pressed == IDNO ? kFirstChoice + 1 : IDCANCEL;
  }
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

// A message box, after which the control that had the focus has it again:
// the window is no dialog, so the system gives the focus back to the window
// itself, where Tab does nothing.
int ShowMessage(HWND owner, const MessageArgs& args) {
  HWND focus = ::GetFocus();
  const int pressed = ShowMessageBox(owner, args);
  if (focus && ::IsWindow(focus) && ::IsChild(owner, focus)) ::SetFocus(focus);
  return pressed;
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetText(HWND control, const std::string& utf8) {
  ::SetWindowTextW(control, Widen(utf8).c_str());
}

// The folder the program file lies in, with its trailing "\", and the file.
std::wstring ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring FolderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring CurrentFolder() {
  std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  if (folder.empty() || folder.back() != L'\\') folder.push_back(L'\\');
  return folder;
}

// Whether a file can be made in the folder: an installed program's folder,
// under Program Files, cannot be written by an operator.
bool IsWritableFolder(const std::wstring& folder) {
  const std::wstring probe = folder + L".droprate-write-test";
  HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

std::string DefaultFolder() {
  const std::wstring program = FolderOf(ProgramFile());
  return window::DefaultDropFolder(Narrow(program), Narrow(CurrentFolder()),
                                   IsWritableFolder(program));
}

// The folder button's picture, on the button face, as large as the window's scale makes it.
HBITMAP DrawFolderPicture(double scale) {
  const window::FolderPicture& drawn = window::kFolderPicture;
  const int size = window::Scaled(drawn.kSize, scale);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, size, size);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, picture);
  const RECT all{0, 0, size, size};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  HPEN outline =
      ::CreatePen(PS_SOLID, std::max(1, window::Scaled(1, scale)), ColourOf(drawn.outline));
  HBRUSH back = ::CreateSolidBrush(ColourOf(drawn.back));
  HBRUSH front = ::CreateSolidBrush(ColourOf(drawn.front));
  const auto polygon = [&](const auto& points) {
    std::vector<POINT> corners;
    for (const window::Point& point : points)
      corners.push_back({window::Scaled(point.x, scale), window::Scaled(point.y, scale)});
    ::Polygon(dc, corners.data(), static_cast<int>(corners.size()));
  };
  ::SelectObject(dc, outline);
  ::SelectObject(dc, back);
  polygon(drawn.folder);
  ::SelectObject(dc, front);
  polygon(drawn.flap);
  ::SelectObject(dc, old);
  ::DeleteObject(outline);
  ::DeleteObject(back);
  ::DeleteObject(front);
  ::DeleteDC(dc);
  return picture;
}

RECT RectOf(const window::Bounds& bounds) {
  return {bounds.left, bounds.top, bounds.left + bounds.width, bounds.top + bounds.height};
}

// The window's density, where the system tells it per window (Windows 10
// 1607 on); elsewhere the design's own, and the window keeps its layout.
UINT DpiOf(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto call = reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = call ? call(window) : 0;
  return dpi ? dpi : window::kDesignDpi;
}

// What the frame adds around a client area at a density: borders, caption
// and one line of menu bar.
window::Size FrameAt(DWORD style, DWORD exStyle, UINT dpi) {
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto call = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT frame{0, 0, 0, 0};
  if (!call || !call(&frame, style, TRUE, exStyle, dpi))
    ::AdjustWindowRectEx(&frame, style, TRUE, exStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The work area of the screen that shows most of the rectangle.
RECT WorkAreaAt(const RECT& place) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor))
    return monitor.rcWork;
  RECT area;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Delivers what is queued except input, which is dropped.
void PumpAllButInput() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsInput(message.message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace

// The window as the controller sees it (window_controller.h).
class TForm1::Face final : public window::WindowFace {
 public:
  explicit Face(TForm1& form) : form_(form) {}

  window::WindowFields Fields() const override {
    window::WindowFields fields;
    for (const window::ControlSpec& control : window::Controls())
      if (std::string* field = window::FieldOf(fields, control.role))
        *field = Narrow(TextOf(form_.controls_.at(control.name)));
    fields.monsters = ListItems();
    return fields;
  }
  window::ProgramPlace Program() const override { return {DefaultFolder(), Narrow(ProgramFile())}; }
  droptable::FileSystem& Disk() override { return form_.disk_; }
  // While a command runs the window takes no input but repaints.
  void SetBusy(bool busy) override {
    static HCURSOR wait = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // IDC_WAIT
    if (busy) {
      form_.busy_ = true;
      form_.KeepFocus();  // a disabled window's control loses it
      ::EnableWindow(form_.Form1, FALSE);
      ::SetCursor(wait);
      return;
    }
    PumpAllButInput();  // what was clicked or typed meanwhile is dropped
    form_.busy_ = false;
    ::EnableWindow(form_.Form1, TRUE);
    form_.GiveFocusBack();
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
  }
  void SetBar(std::string_view bar, int position) override {
    ::SendMessageW(form_.controls_.at(bar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
    form_.LetWindowRepaint(position == 100);
  }
  void SetFolderField(const std::string& text) override { SetText(form_.Edit6, text); }
  void ShowWorkWindow(const std::string& doing, int position) override {
    const bool opening = !work_;
    if (opening) OpenWorkWindow();
    SetText(workText_, doing);
    ::SendMessageW(workBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    form_.LetWindowRepaint(opening || position == 100);
  }
  void CloseWorkWindow() override {
    if (work_) ::DestroyWindow(work_);
    work_ = workText_ = workBar_ = nullptr;
  }
  void ShowNotice(const window::Notice& notice) override {
    ShowMessage(form_.Form1,
                {notice.warning ? MessageArgs::Kind::Warning : MessageArgs::Kind::Notice,
                 std::string(texts::kNoticeCaption),
                 notice.text,
                 notice.details,
                 {}});
  }
  std::optional<droptable::FileEncoding> AskEncoding(const std::string& question) override {
    const MessageArgs args{MessageArgs::Kind::Choice,
                           std::string(texts::kNoticeCaption),
                           question,
                           {},
                           {std::string(texts::kEncodingGbk), std::string(texts::kEncodingUtf8)}};
    const int pressed = ShowMessage(form_.Form1, args);
    if (pressed == kFirstChoice) return droptable::FileEncoding::Gbk;
    if (pressed == kFirstChoice + 1) return droptable::FileEncoding::Utf8;
    return std::nullopt;
  }
  void ShowError(const window::ErrorReport& error) override {
    ShowMessage(form_.Form1, {MessageArgs::Kind::Error, error.caption, error.text, {}, {}});
  }
  void ShowFind(FindHandler& handler) override {
    form_.KeepFocus();
    ShowFindWindow(form_.instance_, form_.Form1, form_.font_, form_.scale_, handler);
    form_.GiveFocusBack();
  }
  void SetMonsterNames(const std::vector<std::string>& names) override {
    form_.monsterNames_->SetNames(names);
  }
  void ShowMonsterHint(const std::string& hint, bool unknown) override {
    SetText(form_.controls_.at("Label17"), hint);
    if (unknown == form_.unknownMonster_) return;
    form_.unknownMonster_ = unknown;
    ::InvalidateRect(form_.Edit7, nullptr, TRUE);
  }
  bool NamesIgnoreCase() const override { return form_.disk_.NamesIgnoreCase(); }
  bool PreviewFirst() const override {
    return ::GetMenuState(form_.editMenu_, static_cast<UINT>(window::kPreviewItem.id),
                          MF_BYCOMMAND) &
           MF_CHECKED;
  }
  bool ShowPreview(const window::CommandPreview& preview) override {
    form_.KeepFocus();
    const bool applied =
        ShowPreviewWindow(form_.instance_, form_.Form1, form_.font_, form_.scale_, preview);
    form_.GiveFocusBack();
    return applied;
  }
  std::optional<std::size_t> ShowHistory(const window::HistoryTable& table) override {
    form_.KeepFocus();
    const auto chosen =
        ShowHistoryWindow(form_.instance_, form_.Form1, form_.font_, form_.scale_, table);
    form_.GiveFocusBack();
    return chosen;
  }
  bool Ask(const std::string& question) override {
    const MessageArgs args{
        MessageArgs::Kind::Question, std::string(texts::kNoticeCaption), question, {}, {}};
    return ShowMessage(form_.Form1, args) == IDYES;
  }
  std::vector<std::string> ListItems() const override {
    HWND list = form_.ListBox1;
    std::vector<std::string> items;
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1,
                        L'\0');
      text.resize(static_cast<std::size_t>(
          ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
      items.push_back(Narrow(text));
    }
    return items;
  }
  void SetListItems(const std::vector<std::string>& items) override {
    HWND list = form_.ListBox1;
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
      ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
  }
  std::optional<std::size_t> SelectedRow() const override {
    const LRESULT row = ::SendMessageW(form_.ListBox1, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR) return std::nullopt;
    return static_cast<std::size_t>(row);
  }
  // Selected, and so scrolled into view.
  void SelectRow(std::size_t row) override {
    ::SendMessageW(form_.ListBox1, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }
  void ClearMonsterNameField() override {
    ::SetWindowTextW(form_.Edit7, L"");
    ::SetFocus(form_.Edit7);
  }
  std::string MonsterNameField() const override { return Narrow(TextOf(form_.Edit7)); }
  bool OpenUrl(const std::string& url) override {
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(form_.Form1, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return started > 32;
  }

 private:
  // A small captioned window over the form, centred on it, with a line of
  // text and a bar; it has no close box: the work ends by itself.
  void OpenWorkWindow() {
    const double scale = form_.scale_;
    const int clientWidth = window::Scaled(320, scale), clientHeight = window::Scaled(72, scale);
    const int margin = window::Scaled(12, scale), line = window::Scaled(16, scale);
    // Shown without taking the activation: the main window keeps it, so that
    // closing this one never hands it to another program.
    const DWORD style = WS_POPUP | WS_CAPTION;
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT form;
    ::GetWindowRect(form_.Form1, &form);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = form.left + (form.right - form.left - width) / 2;
    const int top = form.top + (form.bottom - form.top - height) / 2;
    const std::wstring caption = Widen(texts::kWorkCaption);
    work_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kWorkClassName, caption.c_str(), style, left,
                              top, width, height, form_.Form1, nullptr, form_.instance_, nullptr);
    const auto child = [&](const wchar_t* kind, DWORD childStyle, int y) {
      HWND made = ::CreateWindowExW(0, kind, L"", WS_CHILD | WS_VISIBLE | childStyle, margin, y,
                                    clientWidth - 2 * margin, line, work_, nullptr, form_.instance_,
                                    nullptr);
      ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(form_.font_), FALSE);
      return made;
    };
    workText_ = child(L"STATIC", SS_LEFT | SS_NOPREFIX, margin);
    workBar_ = child(PROGRESS_CLASSW, 0, margin + window::Scaled(24, scale));
    ::SendMessageW(workBar_, PBM_SETRANGE32, 0, 100);
    ::ShowWindow(work_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(work_);
  }

  TForm1& form_;
  HWND work_ = nullptr;
  HWND workText_ = nullptr;
  HWND workBar_ = nullptr;
};

TForm1::TForm1(HINSTANCE instance) : instance_(instance) {
  // The shell's autocomplete of the monster name field is a COM object.
  comStarted_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TForm1::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);
  WNDCLASSEXW workClass{};
  workClass.cbSize = sizeof workClass;
  workClass.lpfnWndProc = &::DefWindowProcW;
  workClass.hInstance = instance;
  workClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // IDC_WAIT
  workClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  workClass.lpszClassName = kWorkClassName;
  ::RegisterClassExW(&workClass);

  // The designed face and size, in the GB2312 character set.
  const std::wstring face = Widen(window::kFontFamily);
  // A resizable border with the system menu and the close box only; the
  // client area below the menu bar is the designed one.
  const std::wstring caption = Widen(window::Caption());
  Form1 = ::CreateWindowExW(kExStyle | WS_EX_ACCEPTFILES, kClassName, caption.c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, window::kClientWidth,
                            window::kClientHeight, nullptr, nullptr, instance, this);
  CreateMenus();
  CreateControls();
  // Taken when the window is first activated, as a dialog's first control.
  focus_ = ::GetDlgItem(Form1, window::FirstFocused().id);
  // Scaled for the screen it opens on, and centred in its work area.
  RECT place;
  ::GetWindowRect(Form1, &place);
  const RECT area = WorkAreaAt(place);
  dpi_ = DpiOf(Form1);
  Rescale(area);
  const window::Size size = WindowSize();
  const int left = area.left + std::max(0L, (area.right - area.left - size.width) / 2);
  const int top = area.top + std::max(0L, (area.bottom - area.top - size.height) / 2);
  ::SetWindowPos(Form1, nullptr, left, top, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
  face_ = std::make_unique<Face>(*this);
  controller_ =
      std::make_unique<window::WindowController>(*face_, droptable::StartThisProgramDetached);
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1) ::DestroyWindow(Form1);
  if (popupMenu_) ::DestroyMenu(popupMenu_);
  ::DeleteObject(font_);
  ::DeleteObject(linkFont_);
  ::DeleteObject(folderPicture_);
  for (HFONT font : retiredFonts_) ::DeleteObject(font);
  monsterNames_.reset();
  if (comStarted_) ::CoUninitialize();
}

void TForm1::Rescale(const RECT& workArea) {
  const window::Size work{workArea.right - workArea.left, workArea.bottom - workArea.top};
  scale_ = window::FittingScale(static_cast<double>(dpi_) / window::kDesignDpi,
                                FrameAt(kStyle, kExStyle, dpi_), work);
  // The designed face and size, in the GB2312 character set.
  const std::wstring face = Widen(window::kFontFamily);
  const auto font = [&](BOOL underline) {
    return ::CreateFontW(-window::Scaled(window::kFontPixels, scale_), 0, 0, 0, FW_NORMAL, FALSE,
                         underline, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  };
  // The fonts in use are kept to the end: a window open meanwhile (a
  // preview, the find window) may still draw with them.
  if (font_) retiredFonts_.push_back(font_);
  if (linkFont_) retiredFonts_.push_back(linkFont_);
  HBITMAP oldPicture = folderPicture_;
  font_ = font(FALSE);
  linkFont_ = font(TRUE);
  folderPicture_ = DrawFolderPicture(scale_);
  for (const window::ControlSpec& control : window::Controls()) {
    HWND made = controls_.at(control.name);
    const RECT at = RectOf(window::Scaled(window::BoundsInClientArea(control), scale_));
    ::SetWindowPos(made, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    const bool link = control.kind == window::ControlKind::Link;
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(link ? linkFont_ : font_), TRUE);
    if (control.kind == window::ControlKind::FolderButton)
      ::SendMessageW(made, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(folderPicture_));
    if (control.kind == window::ControlKind::ListBox)
      ::SendMessageW(made, LB_SETITEMHEIGHT, 0, window::Scaled(window::kListItemHeight, scale_));
  }
  if (tips_) ::SendMessageW(tips_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (oldPicture) ::DeleteObject(oldPicture);
  ::InvalidateRect(Form1, nullptr, TRUE);
}

window::Size TForm1::WindowSize() const {
  const window::Size frame = FrameAt(kStyle, kExStyle, dpi_);
  return {window::Scaled(window::kClientWidth, scale_) + frame.width,
          window::Scaled(window::kClientHeight, scale_) + frame.height};
}

HWND TForm1::Make(const wchar_t* kind, const wchar_t* text, DWORD style, RECT bounds, int id) {
  // Every control keeps out of those above it: a label running under a field
  // never paints over it.
  HWND control =
      ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, bounds.left,
                        bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, Form1,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TForm1::AddTip(HWND control, const std::string& text) {
  if (!tips_) {
    tips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Form1,
                              nullptr, instance_, nullptr);
    ::SendMessageW(tips_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  std::wstring wide = Widen(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Form1;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();
  ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::RefuseInput(HWND field, window::NumberField kind) {
  ::MessageBeep(MB_OK);
  const std::wstring text = Widen(window::RefusedHint(kind));
  EDITBALLOONTIP balloon{sizeof balloon, L"", text.c_str(), TTI_NONE};
  if (::SendMessageW(field, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&balloon))) return;
  // Where the field has no balloon of its own: a tip of the same kind,
  // below the field, taken away after a few seconds.
  if (!balloon_) {
    balloon_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Form1,
                                 nullptr, instance_, nullptr);
    ::SendMessageW(balloon_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = Form1;
    tool.uId = kBalloonTool;
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(balloon_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = Form1;
  tool.uId = kBalloonTool;
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(balloon_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT bounds;
  ::GetWindowRect(field, &bounds);
  ::SendMessageW(balloon_, TTM_TRACKPOSITION, 0,
                 MAKELPARAM((bounds.left + bounds.right) / 2, bounds.bottom));
  ::SendMessageW(balloon_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  ::SetTimer(Form1, kBalloonTimer, kBalloonMs, nullptr);
}

void TForm1::CreateMenus() {
  const auto append = [](HMENU menu, const window::MenuItemSpec& item) {
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), Widen(item.text).c_str());
  };
  // Only the menu's own letters: Ctrl+Z stays the fields' own undo.
  HMENU bar = ::CreateMenu();
  HMENU edit = ::CreatePopupMenu();
  append(edit, window::kUndoItem);
  append(edit, window::kHistoryItem);
  ::AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  // A check item, not remembered: the tool keeps no settings.
  append(edit, window::kPreviewItem);
  editMenu_ = edit;
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit),
                Widen(window::kEditMenu.text).c_str());
  HMENU view = ::CreatePopupMenu();
  append(view, window::kFindItem);
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view),
                Widen(window::kViewMenu.text).c_str());
  ::SetMenu(Form1, bar);
  popupMenu_ = ::CreatePopupMenu();
  append(popupMenu_, window::kDeleteMonsterItem);
}

void TForm1::CreateControls() {
  // In the table's order, which is also the order of the windows: those Tab
  // reaches first, in its order, the group boxes last, beneath everything.
  for (const window::ControlSpec& control : window::Controls()) {
    const RECT bounds = RectOf(window::BoundsInClientArea(control));
    const std::wstring text = Widen(window::TextOf(control));
    const int id = control.id;
    const DWORD tabStop = control.tabStop ? WS_TABSTOP : 0;
    HWND made = nullptr;
    switch (control.kind) {
      case window::ControlKind::Label:
        made = Make(L"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, bounds, id);
        break;
      case window::ControlKind::Link:
        made = Make(L"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX | SS_NOTIFY, bounds, id);
        break;
      case window::ControlKind::Edit:
        made = Make(L"EDIT", text.c_str(), WS_BORDER | ES_AUTOHSCROLL | tabStop, bounds, id);
        break;
      case window::ControlKind::Button:
        made = Make(L"BUTTON", text.c_str(), BS_PUSHBUTTON | tabStop, bounds, id);
        break;
      case window::ControlKind::FolderButton:
        made = Make(L"BUTTON", L"", BS_BITMAP | BS_FLAT | tabStop, bounds, id);
        AddTip(made, std::string(texts::kFolderButtonTip));
        break;
      case window::ControlKind::GroupBox:
        made = Make(L"BUTTON", text.c_str(), BS_GROUPBOX, bounds, id);
        ::SetWindowPos(made, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
      case window::ControlKind::ProgressBar:
        made = Make(PROGRESS_CLASSW, L"", 0, bounds, id);
        ::SendMessageW(made, PBM_SETRANGE32, 0, 100);
        break;
      case window::ControlKind::ListBox:
        made =
            Make(L"LISTBOX", L"",
                 WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | tabStop, bounds, id);
        break;
    }
    controls_[control.name] = made;
  }
  const auto bind = [&](HWND& member, std::string_view name) { member = controls_.at(name); };
  bind(Edit1, "Edit1"), bind(Edit2, "Edit2"), bind(Edit3, "Edit3"), bind(Edit4, "Edit4");
  bind(Edit5, "Edit5"), bind(Edit6, "Edit6"), bind(Edit7, "Edit7"), bind(Edit8, "Edit8");
  bind(Edit9, "Edit9"), bind(ListBox1, "ListBox1"), bind(Label9, "Label9");
  monsterNames_ = std::make_unique<NameCompletion>(Edit7);

  // Every typed character of these goes through the window logic's filters.
  for (HWND field : {Edit1, Edit2, Edit4, Edit8, Edit7, ListBox1})
    ::SetWindowSubclass(field, &TForm1::FieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void TForm1::FormCreate() { SetText(Edit6, DefaultFolder()); }

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->Form1 = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
  return form->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The monster name field offers the folder's monsters once it has the
      // focus, and marks a name without a drop file as it is typed.
      if (reinterpret_cast<HWND>(lParam) == Edit7 && Edit7) {
        if (HIWORD(wParam) == EN_SETFOCUS && !busy_) controller_->MonsterFieldFocused();
        if (HIWORD(wParam) == EN_CHANGE) controller_->MonsterNameTyped();
        return 0;
      }
      // A click of a button or of the link, or a menu item; not the fields' notifications.
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return 0;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) == Edit7 && unknownMonster_) {
        // Shown at once: the add still works, for a file made later.
        ::SetTextColor(reinterpret_cast<HDC>(wParam), ColourOf(window::kUnknownNameColour));
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case DM_GETDEFID: {
      // Enter presses the focused button, and adds the name typed in Edit7.
      HWND focus = ::GetFocus();
      if (focus == Edit7)
        return MAKELONG(window::ControlFor(window::Role::AddMonster).id, DC_HASDEFID);
      const window::ControlSpec* control = window::ControlWithId(::GetDlgCtrlID(focus));
      if (control && control->kind == window::ControlKind::Button)
        return MAKELONG(control->id, DC_HASDEFID);
      return 0;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == ListBox1) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::TrackPopupMenu(popupMenu_, TPM_RIGHTBUTTON, at.x, at.y, 0, Form1, nullptr);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC: {
      // Labels and group boxes on the button face, the link in blue.
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (reinterpret_cast<HWND>(lParam) == Label9)
        ::SetTextColor(dc, ColourOf(window::kLinkColour));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // As a dialog does: the control that had the focus when the window was
      // left has it again when the window comes back (after any box or dialog).
      if (LOWORD(wParam) == WA_INACTIVE) {
        KeepFocus();
      } else if (focus_ && ::IsWindow(focus_)) {
        GiveFocusBack();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == Label9) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
        return TRUE;
      }
      break;
    case WM_DROPFILES: {
      // A folder dragged from Explorer fills the folder field.
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
      std::wstring path(length + 1, L'\0');
      path.resize(::DragQueryFileW(drop, 0, path.data(), length + 1));
      ::DragFinish(drop);
      if (busy_ || path.empty()) return 0;
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
      controller_->DropPath(Narrow(path), attributes & FILE_ATTRIBUTE_DIRECTORY, "\\/");
      return 0;
    }
    case WM_GETMINMAXINFO: {
      const window::Size size = WindowSize();
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {size.width, size.height};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a screen of another density, or its density changed: the
      // design scaled anew, at the place the system proposes.
      const RECT proposed = *reinterpret_cast<const RECT*>(lParam);
      dpi_ = HIWORD(wParam);
      const RECT area = WorkAreaAt(proposed);
      Rescale(area);
      // Where the system proposes, kept on that screen even where the scale
      // fitted to it makes the window smaller than proposed.
      const window::Size size = WindowSize();
      const LONG left = std::max(area.left, std::min(proposed.left, area.right - size.width));
      const LONG top = std::max(area.top, std::min(proposed.top, area.bottom - size.height));
      ::SetWindowPos(Form1, nullptr, left, top, size.width, size.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kBalloonTimer) {
        ::KillTimer(Form1, kBalloonTimer);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = Form1;
        tool.uId = kBalloonTool;
        if (balloon_)
          ::SendMessageW(balloon_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        return 0;
      }
      break;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      Form1 = nullptr;
      return 0;
  }
  return ::DefWindowProcW(Form1, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR form) {
  return reinterpret_cast<TForm1*>(form)->HandleField(field, message, wParam, lParam);
}

LRESULT TForm1::HandleField(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && field == ListBox1 && wParam == VK_DELETE) {
    controller_->DeleteMonster();
    return 0;
  }
  const auto number = window::NumberFieldOf(RoleOf(field));
  const window::NumberField kind = number.value_or(window::NumberField::Rate);
  if (message == WM_CHAR && number) {
    // Ctrl+A selects all, which the system's field may not do itself.
    if (wParam == 1) {
      ::SendMessageW(field, EM_SETSEL, 0, -1);
      return 0;
    }
    const window::KeyVerdict verdict =
        window::FilterNumberCharacter(kind, static_cast<char16_t>(wParam));
    if (verdict.action == window::KeyVerdict::Swallow) return 0;
    if (verdict.action == window::KeyVerdict::Refuse) return RefuseInput(field, kind), 0;
    if (verdict.action == window::KeyVerdict::Replace) wParam = verdict.replacement;
  }
  // Ctrl+V and the context menu's 粘贴 alike: taken whole through the filter, or not at all.
  if (message == WM_PASTE && number) {
    const auto taken = window::FilterPastedNumber(kind, ClipboardText(Form1));
    if (!taken) return RefuseInput(field, kind), 0;
    const std::wstring text(taken->begin(), taken->end());
    ::SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return 0;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

void TForm1::OnCommand(int id) {
  // A command posted while another runs (the window repaints in between)
  // waits for nothing: it is dropped like a click.
  if (busy_) return;
  const std::string_view name = window::NameOfId(id);
  if (name == window::kDeleteMonsterItem.name) return controller_->DeleteMonster();
  if (const auto command = window::CommandOf(name)) return controller_->RunCommand(*command);
  const window::ControlSpec* control = window::ControlWithId(id);
  switch (control ? control->role : window::Role::None) {
    case window::Role::AddMonster:
      return controller_->AddMonster();
    case window::Role::ClearMonsters:
      return controller_->ClearMonsters();
    case window::Role::DeleteMonster:
      return controller_->DeleteMonster();
    case window::Role::ChooseFolder:
      return Button1sClick();
    case window::Role::MakerLink:
      return controller_->OpenMakerPage();
    default:
      break;
  }
  if (name == window::kUndoItem.name) return controller_->Undo();
  if (name == window::kHistoryItem.name) return controller_->History();
  if (name == window::kFindItem.name) return controller_->Find();
  if (name == window::kPreviewItem.name) {
    const UINT id = static_cast<UINT>(window::kPreviewItem.id);
    const bool checked = ::GetMenuState(editMenu_, id, MF_BYCOMMAND) & MF_CHECKED;
    ::CheckMenuItem(editMenu_, id, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
  }
}

void TForm1::KeepFocus() {
  HWND focus = ::GetFocus();
  if (focus && ::IsChild(Form1, focus)) focus_ = focus;
}

void TForm1::GiveFocusBack() {
  if (focus_ && ::IsWindow(focus_) && ::IsChild(Form1, focus_)) ::SetFocus(focus_);
}

void TForm1::Button1sClick() {
  KeepFocus();
  struct Back {
    TForm1& form;
    ~Back() { form.GiveFocusBack(); }
  } back{*this};
  BROWSEINFOW browse{};
  browse.hwndOwner = Form1;
  const std::wstring prompt = Widen(texts::kChooseFolderPrompt);
  browse.lpszTitle = prompt.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  // Opened at the folder the field names, or its nearest parent that is there.
  const std::wstring start =
      Widen(window::ChooserStartFolder(face_->Fields(), face_->Program(), disk_));
  browse.lParam = reinterpret_cast<LPARAM>(&start);
  browse.lpfn = [](HWND chooser, UINT message, LPARAM, LPARAM data) -> int {
    const auto& folder = *reinterpret_cast<const std::wstring*>(data);
    if (message == BFFM_INITIALIZED && !folder.empty())
      ::SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    return 0;
  };
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
  if (!chosen) return;
  std::wstring folder(MAX_PATH, L'\0');
  const bool found = ::SHGetPathFromIDListW(chosen, folder.data());
  ::CoTaskMemFree(chosen);
  if (!found) return;
  folder.resize(folder.find(L'\0'));
  if (folder.empty()) return;
  if (folder.back() != L'\\') folder.push_back(L'\\');
  ::SetWindowTextW(Edit6, folder.c_str());
}

void TForm1::LetWindowRepaint(bool now) {
  if (!busy_) return;
  // Repainting costs more than a small file.
  const DWORD time = ::GetTickCount();
  if (!now && time - lastRepaint_ < kRepaintIntervalMs) return;
  PumpAllButInput();
  lastRepaint_ = time;
}

int TForm1::Run(int showCommand) {
  ::ShowWindow(Form1, showCommand);
  ::UpdateWindow(Form1);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab moves between the fields and Enter presses the focused button.
    if (Form1 && ::IsDialogMessageW(Form1, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace droprate::window::win32
