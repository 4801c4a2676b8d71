#include "window/win32/tform1.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "droptable/platform/win32/utf16.h"
#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/key_filter.h"
#include "window/maker_info.h"
#include "window/monster_list.h"

namespace droprate::window::win32 {

namespace {

using droptable::win32::Narrow;
using droptable::win32::Widen;
using droptable::win32::WidenForDisplay;

constexpr wchar_t kClassName[] = L"TForm1";
constexpr int kClientWidth = 440;
constexpr int kClientHeight = 548;
constexpr int kListItemHeight = 12;
constexpr DWORD kRepaintIntervalMs = 40;

// Control and menu identifiers; none is IDOK or IDCANCEL, which the dialog
// manager sends for Enter and Escape.
enum Id : int {
  kButton1 = 101,
  kButton2,
  kButton3,
  kButton4,
  kButton5,
  kButton6,
  kButton7,
  kButton8,
  kButton9,
  kButton1s,
  kEdit7,
  kListBox1,
  kLabel9,
  kEdit1 = 121,  // the other fields, for tools that drive the window
  kEdit2,
  kEdit3,
  kEdit4,
  kEdit5,
  kEdit6,
  kEdit8 = 128,
  kEdit9,
  kN1 = 201,
  kN3,
  kN4,
};

// Designed bounds: left, top, width, height.
RECT Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}
// Bounds given within a group box, as the designer placed them.
RECT In(POINT group, int left, int top, int width, int height) {
  return Bounds(group.x + left, group.y + top, width, height);
}

// What a message shows: its caption and text, the details it opens on
// request (none when empty), its icon, and whether it asks yes or no.
struct MessageArgs {
  enum class Kind { Notice, Error, Question };
  Kind kind = Kind::Notice;
  std::string caption;
  std::string text;
  std::string details;
};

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
// common controls is missing. The button pressed: IDOK, IDYES or IDNO.
int ShowMessage(HWND owner, const MessageArgs& args) {
  const std::wstring caption = WidenForDisplay(args.caption);
  const std::wstring text = WidenForDisplay(args.text);
  const bool question = args.kind == MessageArgs::Kind::Question;
  using TaskDialogCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  static const auto taskDialog = reinterpret_cast<TaskDialogCall>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
  if (taskDialog) {
    const std::wstring allDetails = WidenForDisplay(args.details);
    const std::wstring shownDetails =
        WidenForDisplay(window::DetailsInPart(args.details, kDetailLinesShown));
    const std::wstring show = Widen(texts::kShowDetails);
    const std::wstring hide = Widen(texts::kHideDetails);
    const std::wstring copy = Widen(texts::kCopyDetails);
    const TASKDIALOG_BUTTON copyButton{kCopyDetailsButton, copy.c_str()};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = question ? TDCBF_YES_BUTTON | TDCBF_NO_BUTTON : TDCBF_OK_BUTTON;
    config.nDefaultButton = question ? IDNO : IDOK;
    config.pszWindowTitle = caption.c_str();
    if (question) {
      // A task dialog has no question mark of its own.
      config.dwFlags |= TDF_USE_HICON_MAIN;
      config.hMainIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32514));  // IDI_QUESTION
    } else {
      config.pszMainIcon =
          args.kind == MessageArgs::Kind::Error ? TD_ERROR_ICON : TD_INFORMATION_ICON;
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
  if (question) style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
  return ::MessageBoxW(owner, text.c_str(), caption.c_str(), style);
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

// A yellow open folder, 16 × 16, on the button face.
HBITMAP DrawFolderPicture() {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP picture = ::CreateCompatibleBitmap(screen, 16, 16);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, picture);
  const RECT all{0, 0, 16, 16};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  HPEN outline = ::CreatePen(PS_SOLID, 1, RGB(128, 96, 0));
  HBRUSH back = ::CreateSolidBrush(RGB(230, 190, 60));
  HBRUSH front = ::CreateSolidBrush(RGB(255, 228, 110));
  ::SelectObject(dc, outline);
  ::SelectObject(dc, back);
  const POINT folder[] = {{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 13}, {1, 13}};
  ::Polygon(dc, folder, 6);
  ::SelectObject(dc, front);
  const POINT flap[] = {{3, 7}, {15, 7}, {13, 13}, {1, 13}};
  ::Polygon(dc, flap, 4);
  ::SelectObject(dc, old);
  ::DeleteObject(outline);
  ::DeleteObject(back);
  ::DeleteObject(front);
  ::DeleteDC(dc);
  return picture;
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

TForm1::TForm1(HINSTANCE instance) : instance_(instance) {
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

  // 宋体 at 12 pixels, in the GB2312 character set, as designed.
  font_ = ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  linkFont_ =
      ::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  folderPicture_ = DrawFolderPicture();

  // A resizable border with the system menu and the close box only; the
  // client area below the menu bar is the designed one.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  const std::wstring caption = L"爆率调整工具(内部使用)-V2.0  Velmora " + Widen(window::kMakerUrl);
  Form1 = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, caption.c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance,
                            this);
  CreateMenus();
  RECT frame = Bounds(0, 0, kClientWidth, kClientHeight);
  ::AdjustWindowRectEx(&frame, style, TRUE, WS_EX_CONTROLPARENT);
  RECT area;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = area.left + std::max(0L, (area.right - area.left - width) / 2);
  const int top = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
  ::SetWindowPos(Form1, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  CreateControls();
  FormCreate();
}

TForm1::~TForm1() {
  if (Form1) ::DestroyWindow(Form1);
  if (popupMenu_) ::DestroyMenu(popupMenu_);
  ::DeleteObject(font_);
  ::DeleteObject(linkFont_);
  ::DeleteObject(folderPicture_);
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

void TForm1::CreateMenus() {
  // Only the menu's own letters: Ctrl+Z stays the fields' own undo.
  HMENU bar = ::CreateMenu();
  HMENU edit = ::CreatePopupMenu();
  ::AppendMenuW(edit, MF_STRING, kN3, L"撤销上次修改(&U)");
  ::AppendMenuW(edit, MF_STRING, kN4, L"修改历史(&H)…");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"编辑(&E)");
  ::SetMenu(Form1, bar);
  popupMenu_ = ::CreatePopupMenu();
  ::AppendMenuW(popupMenu_, MF_STRING, kN1, L"删除...");
}

void TForm1::CreateControls() {
  const POINT g1{8, 36}, g2{8, 114}, g4{7, 194}, g3{8, 276};
  const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD label = SS_LEFT | SS_NOPREFIX;

  // The controls that take the focus, in the designed tab order.
  Edit1 = Make(L"EDIT", L"", edit, In(g1, 48, 20, 81, 20), kEdit1);
  Button1 = Make(L"BUTTON", L"开始调整", button, In(g1, 328, 42, 81, 25), kButton1);
  Edit2 = Make(L"EDIT", L"", edit, In(g2, 48, 20, 81, 20), kEdit2);
  Edit3 = Make(L"EDIT", L"", edit, In(g2, 216, 20, 193, 20), kEdit3);
  Button2 = Make(L"BUTTON", L"开始调整", button, In(g2, 328, 44, 83, 25), kButton2);
  Edit4 = Make(L"EDIT", L"", edit, In(g3, 60, 20, 69, 20), kEdit4);
  Edit5 = Make(L"EDIT", L"", edit, In(g3, 216, 20, 193, 20), kEdit5);
  Button3 = Make(L"BUTTON", L"新增", button, In(g3, 304, 216, 50, 25), kButton3);
  Edit7 = Make(L"EDIT", L"", edit, In(g3, 128, 48, 161, 20), kEdit7);
  Button4 = Make(L"BUTTON", L"添加", button, In(g3, 288, 46, 38, 25), kButton4);
  ListBox1 =
      Make(L"LISTBOX", L"", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
           In(g3, 8, 78, 401, 130), kListBox1);
  ::SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, kListItemHeight);
  Button5 = Make(L"BUTTON", L"清空", button, In(g3, 372, 46, 38, 25), kButton5);
  Button6 = Make(L"BUTTON", L"删除", button, In(g3, 330, 46, 38, 25), kButton6);
  Button9 = Make(L"BUTTON", L"删除", button, In(g3, 360, 216, 50, 25), kButton9);
  Edit6 = Make(L"EDIT", L"", edit, Bounds(80, 9, 329, 20), kEdit6);
  Button7 = Make(L"BUTTON", L"新增", button, In(g4, 304, 44, 50, 25), kButton7);
  Edit8 = Make(L"EDIT", L"", edit, In(g4, 60, 20, 69, 20), kEdit8);
  Edit9 = Make(L"EDIT", L"", edit, In(g4, 216, 20, 193, 20), kEdit9);
  Button8 = Make(L"BUTTON", L"删除", button, In(g4, 360, 44, 50, 25), kButton8);

  Button1s = Make(L"BUTTON", L"", BS_BITMAP | BS_FLAT, Bounds(410, 8, 23, 22), kButton1s);
  ::SendMessageW(Button1s, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(folderPicture_));
  AddTip(Button1s, std::string(texts::kFolderButtonTip));

  Label7 = Make(L"STATIC", L"爆率目录：", label, Bounds(24, 12, 73, 13), 0);
  Label15 = Make(L"STATIC", L"(全部怪物、全部物品)", label, In(g1, 80, 0, 120, 12), 0);
  Label1 = Make(L"STATIC", L"倍率：", label, In(g1, 8, 24, 41, 13), 0);
  Label11 = Make(L"STATIC", L"说明：如原爆率为1/100  修改后为1/(100×倍率)", label,
                 In(g1, 144, 24, 273, 12), 0);
  Label2 = Make(L"STATIC", L"倍率：", label, In(g2, 8, 24, 41, 13), 0);
  Label3 = Make(L"STATIC", L"物品的名称：", label, In(g2, 144, 24, 81, 13), 0);
  Label12 = Make(L"STATIC", L"爆率：", label, In(g4, 8, 24, 41, 13), 0);
  Label13 = Make(L"STATIC", L"1/", label, In(g4, 46, 24, 17, 13), 0);
  Label14 = Make(L"STATIC", L"物品的名称：", label, In(g4, 144, 24, 81, 13), 0);
  Label4 = Make(L"STATIC", L"爆率：", label, In(g3, 8, 24, 41, 13), 0);
  Label8 = Make(L"STATIC", L"1/", label, In(g3, 46, 24, 17, 13), 0);
  Label5 = Make(L"STATIC", L"物品的名称：", label, In(g3, 144, 24, 81, 13), 0);
  Label6 = Make(L"STATIC", L"要添加到的怪物名字：", label, In(g3, 8, 52, 129, 13), 0);
  Label9 = Make(L"STATIC", Widen(window::MakerLinkText()).c_str(), label | SS_NOTIFY,
                Bounds(16, 527, 113, 14), kLabel9);
  ::SendMessageW(Label9, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), FALSE);
  Label10 =
      Make(L"STATIC", Widen(window::kMakerContact).c_str(), label, Bounds(136, 530, 105, 12), 0);
  Label16 =
      Make(L"STATIC", Widen(window::kMakerAdvert).c_str(), label, Bounds(240, 528, 180, 12), 0);

  const auto bar = [&](RECT bounds) {
    HWND made = Make(PROGRESS_CLASSW, L"", 0, bounds, 0);
    ::SendMessageW(made, PBM_SETRANGE32, 0, 100);
    return made;
  };
  ProgressBar1 = bar(In(g1, 8, 52, 313, 9));
  ProgressBar2 = bar(In(g2, 8, 52, 313, 9));
  ProgressBar4 = bar(In(g4, 8, 52, 289, 9));
  ProgressBar3 = bar(In(g3, 8, 226, 289, 9));

  // The group boxes lie beneath everything else and never paint over it.
  const auto group = [&](const wchar_t* title, RECT bounds) {
    HWND made = Make(L"BUTTON", title, BS_GROUPBOX, bounds, 0);
    ::SetWindowPos(made, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return made;
  };
  GroupBox1 = group(L"全局爆率调整", Bounds(8, 36, 425, 74));
  GroupBox2 = group(L"单一物品爆率调整", Bounds(8, 114, 425, 75));
  GroupBox4 = group(L"向所有怪物新增或删除物品爆率", Bounds(7, 194, 425, 76));
  GroupBox3 = group(L"向列表中的怪物新增或删除物品爆率", Bounds(8, 276, 425, 249));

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
      // A click of a button or of the link, or a menu item; not the fields' notifications.
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return 0;
    case DM_GETDEFID: {
      // Enter presses the focused button, and adds the name typed in Edit7.
      HWND focus = ::GetFocus();
      if (focus == Edit7) return MAKELONG(kButton4, DC_HASDEFID);
      const int id = ::GetDlgCtrlID(focus);
      if (id >= kButton1 && id <= kButton9) return MAKELONG(id, DC_HASDEFID);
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
      if (reinterpret_cast<HWND>(lParam) == Label9) ::SetTextColor(dc, RGB(0, 0, 255));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == Label9) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO: {
      RECT frame = Bounds(0, 0, kClientWidth, kClientHeight);
      ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(Form1, GWL_STYLE)), TRUE,
                           WS_EX_CONTROLPARENT);
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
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
    N1Click();
    return 0;
  }
  if (message == WM_CHAR && field != ListBox1 && field != Edit7) {
    const auto kind = (field == Edit1 || field == Edit2) ? window::NumberField::Factor
                                                         : window::NumberField::Rate;
    const window::KeyVerdict verdict =
        window::FilterNumberCharacter(kind, static_cast<char16_t>(wParam));
    if (verdict.action == window::KeyVerdict::Swallow) return 0;
    if (verdict.action == window::KeyVerdict::Replace) wParam = verdict.replacement;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

void TForm1::OnCommand(int id) {
  // A command posted while another runs (the window repaints in between)
  // waits for nothing: it is dropped like a click.
  if (busy_) return;
  switch (id) {
    case kButton1:
      return RunFileCommand(droptable::Command::ScaleAll, ProgressBar1);
    case kButton2:
      return RunFileCommand(droptable::Command::ScaleItem, ProgressBar2);
    case kButton7:
      return RunFileCommand(droptable::Command::AddToAll, ProgressBar4);
    case kButton8:
      return RunFileCommand(droptable::Command::RemoveFromAll, ProgressBar4);
    case kButton3:
      return RunFileCommand(droptable::Command::AddToListed, ProgressBar3);
    case kButton9:
      return RunFileCommand(droptable::Command::RemoveFromListed, ProgressBar3);
    case kButton4:
      return Button4Click();
    case kButton5:
      return Button5Click();
    case kButton6:
    case kN1:
      return N1Click();
    case kButton1s:
      return Button1sClick();
    case kLabel9:
      return Label9Click();
    case kN3:
      return N3Click();
    case kN4:
      return N4Click();
  }
}

void TForm1::Button1sClick() {
  BROWSEINFOW browse{};
  browse.hwndOwner = Form1;
  const std::wstring prompt = Widen(texts::kChooseFolderPrompt);
  browse.lpszTitle = prompt.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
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

void TForm1::Button4Click() {
  const auto change = window::AddMonster(ListItems(), Narrow(TextOf(Edit7)));
  if (change.notice) return ShowNotice(*change.notice);
  SetListItems(change.list);
}

void TForm1::Button5Click() { SetListItems({}); }

void TForm1::N1Click() {
  const LRESULT row = ::SendMessageW(ListBox1, LB_GETCURSEL, 0, 0);
  SetListItems(window::DeleteMonster(
      ListItems(), row == LB_ERR ? std::nullopt : std::optional(static_cast<std::size_t>(row))));
}

void TForm1::Label9Click() {
  const std::wstring url = Widen(window::kMakerUrl);
  const auto started = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(Form1, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (started <= 32) ShowNotice(window::LinkNotOpenedNotice());
}

std::vector<std::string> TForm1::ListItems() const {
  std::vector<std::string> items;
  const LRESULT count = ::SendMessageW(ListBox1, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(::SendMessageW(ListBox1, LB_GETTEXTLEN, i, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(ListBox1, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    items.push_back(Narrow(text));
  }
  return items;
}

void TForm1::SetListItems(const std::vector<std::string>& items) {
  const LRESULT selected = ::SendMessageW(ListBox1, LB_GETCURSEL, 0, 0);
  ::SendMessageW(ListBox1, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(ListBox1, LB_RESETCONTENT, 0, 0);
  for (const std::string& item : items)
    ::SendMessageW(ListBox1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
  if (selected != LB_ERR && selected < static_cast<LRESULT>(items.size()))
    ::SendMessageW(ListBox1, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  ::SendMessageW(ListBox1, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(ListBox1, nullptr, TRUE);
}

window::WindowFields TForm1::Fields() const {
  const auto text = [](HWND field) { return Narrow(TextOf(field)); };
  return {text(Edit6), text(Edit1), text(Edit2), text(Edit3), text(Edit4),
          text(Edit5), text(Edit8), text(Edit9), ListItems()};
}

window::ProgramPlace TForm1::Program() const { return {DefaultFolder(), Narrow(ProgramFile())}; }

void TForm1::SetBusy(bool busy) {
  static HCURSOR wait = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // IDC_WAIT
  if (busy) {
    busy_ = true;
    ::EnableWindow(Form1, FALSE);
    ::SetCursor(wait);
    return;
  }
  PumpAllButInput();  // what was clicked or typed meanwhile is dropped
  busy_ = false;
  ::EnableWindow(Form1, TRUE);
  ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

void TForm1::ShowProgress(HWND bar, int position) {
  ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  LetWindowRepaint(position == 100);
}

void TForm1::LetWindowRepaint(bool now) {
  if (!busy_) return;
  // Repainting costs more than a small file.
  const DWORD time = ::GetTickCount();
  if (!now && time - lastRepaint_ < kRepaintIntervalMs) return;
  PumpAllButInput();
  lastRepaint_ = time;
}

void TForm1::RunFileCommand(droptable::Command command, HWND bar) {
  SetBusy(true);
  window::CommandOutcome outcome = window::RunFileCommand(
      command, Fields(), Program(), disk_, [&](int position) { ShowProgress(bar, position); });
  SetBusy(false);
  ShowOutcome(outcome);
}

void TForm1::ShowOutcome(window::CommandOutcome& outcome) {
  // The folder is let go first: no open notice holds it.
  SetBusy(true);
  window::Finish(outcome);
  SetBusy(false);
  if (outcome.folderField) SetText(Edit6, *outcome.folderField);
  if (outcome.error) {
    ShowMessage(Form1, {MessageArgs::Kind::Error, outcome.error->caption, outcome.error->text, {}});
  } else if (outcome.notice) {
    ShowNotice(outcome.notice->text, outcome.notice->details);
  }
}

void TForm1::ShowNotice(const std::string& text, const std::string& details) {
  ShowMessage(Form1,
              {MessageArgs::Kind::Notice, std::string(texts::kNoticeCaption), text, details});
}

void TForm1::N3Click() {
  SetBusy(true);  // opening the journal may first put an interrupted command right
  window::UndoQuestion asked = window::AskUndo(Fields(), Program(), disk_);
  SetBusy(false);
  if (asked.question.empty()) return ShowOutcome(asked.outcome);
  if (asked.outcome.folderField) SetText(Edit6, *asked.outcome.folderField);
  if (ShowMessage(
          Form1,
          {MessageArgs::Kind::Question, std::string(texts::kNoticeCaption), asked.question, {}}) !=
      IDYES) {
    window::Finish(asked.outcome);
    return;
  }
  SetBusy(true);
  window::CommandOutcome outcome = window::UndoLastCommand(asked, Program());
  SetBusy(false);
  ShowOutcome(outcome);
}

void TForm1::N4Click() {
  SetBusy(true);
  window::CommandOutcome outcome = window::ShowHistory(Fields(), Program(), disk_);
  SetBusy(false);
  ShowOutcome(outcome);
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
