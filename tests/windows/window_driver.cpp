// Reads and drives the Windows window for the click test, from inside Wine,
// where xdotool cannot see into a window:
//   window-driver wait                  the main window is up (within 30 s)
//   window-driver focus                 the ID of the control with the focus
//   window-driver activate              brings the window to the front
//   window-driver settle                waits until no box is open and the
//                                       window waits for input
//   window-driver where ID              the screen centre "x y" of a control
//   window-driver text ID               a control's text
//   window-driver set ID TEXT           sets a field's text (ASCII)
//   window-driver command ID            sends a menu command
//   window-driver picture FILE          saves the screen as a 24-bit BMP
//   window-driver box notice|error|question [FILE]
//       waits for that message (30 s) and prints its text; when it has
//       details, opens them and prints them after a line "--- 详情", and
//       what 复制详情 put on the clipboard after a line "--- 复制"; saves
//       the screen with the message in FILE if given, and presses OK or Yes.
//       The window shows its messages as task dialogs, which Wine builds
//       of static controls and buttons: the text is the first visible
//       static, the details the static that shows once they are opened.
// Control IDs are the window's own. Output is UTF-8.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Print(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()),
              &written, nullptr);
}

// Asked by message: GetWindowText gives only the caption of another
// process's window, never a field's text.
std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                    L'\0');
  text.resize(static_cast<std::size_t>(
      ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

HWND WaitFor(const wchar_t* windowClass, const wchar_t* title) {
  for (int i = 0; i < 300; ++i) {
    if (HWND found = ::FindWindowW(windowClass, title)) {
      if (::IsWindowVisible(found)) return found;
    }
    ::Sleep(100);
  }
  return nullptr;
}

void PrintCentre(HWND control) {
  RECT bounds;
  ::GetWindowRect(control, &bounds);
  Print(std::to_wstring((bounds.left + bounds.right) / 2) + L" " +
        std::to_wstring((bounds.top + bounds.bottom) / 2) + L"\n");
}

// Read through Wine's own screen: on Xvfb the X server holds a message box
// that lies inside its owner as black, while Wine has drawn it whole.
bool SaveScreen(const wchar_t* path) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;  // top row first
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  const bool copied = bitmap && ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  ::GdiFlush();
  const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + rowBytes * static_cast<DWORD>(height);
  bool written = false;
  if (copied) {
    if (FILE* out = ::_wfopen(path, L"wb")) {
      written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                std::fwrite(&header, sizeof header, 1, out) == 1 &&
                std::fwrite(bits, rowBytes * static_cast<DWORD>(height), 1, out) == 1;
      written = std::fclose(out) == 0 && written;
    }
  }
  ::SelectObject(memory, old);
  if (bitmap) ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return written;
}

// A dialog's visible static controls that hold text, in their order.
std::vector<HWND> VisibleStatics(HWND dialog) {
  std::vector<HWND> found;
  for (HWND child = ::FindWindowExW(dialog, nullptr, L"Static", nullptr); child;
       child = ::FindWindowExW(dialog, child, L"Static", nullptr))
    if (::IsWindowVisible(child) && !TextOf(child).empty()) found.push_back(child);
  return found;
}

// A child whose text is this one, with any blanks after it (which a button
// may carry for room).
HWND ChildWithText(HWND dialog, const wchar_t* windowClass, const std::wstring& text) {
  for (HWND child = ::FindWindowExW(dialog, nullptr, windowClass, nullptr); child;
       child = ::FindWindowExW(dialog, child, windowClass, nullptr)) {
    std::wstring shown = TextOf(child);
    while (!shown.empty() && (shown.back() == L' ' || shown.back() == L'\u3000')) shown.pop_back();
    if (shown == text) return child;
  }
  return nullptr;
}

std::wstring ClipboardText() {
  std::wstring text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* at = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = at;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

// Whether a message box of the window is showing.
bool OpenBoxOf(HWND form) {
  struct Search {
    HWND owner;
    bool found = false;
  } search{form};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        wchar_t name[16] = L"";
        ::GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window) &&
            ::GetWindow(window, GW_OWNER) == search->owner)
          search->found = true;
        return !search->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  if (command == L"picture" && argc == 3) return SaveScreen(argv[2]) ? 0 : 1;
  if (command == L"clipboard" && argc == 3) {  // puts the text on the clipboard
    const std::wstring text = argv[2];
    if (!::OpenClipboard(nullptr)) return 1;
    ::EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool set = false;
    if (void* at = memory ? ::GlobalLock(memory) : nullptr) {
      std::memcpy(at, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!set && memory) ::GlobalFree(memory);
    ::CloseClipboard();
    return set ? 0 : 1;
  }
  if (command == L"box" && (argc == 3 || argc == 4)) {
    const std::wstring kind = argv[2];
    // The error report is captioned with the application's title.
    HWND box = WaitFor(L"#32770", kind == L"error" ? L"Droprate" : L"提示");
    if (!box) return 1;
    HWND button = ::GetDlgItem(box, IDOK);
    if (!button) button = ::GetDlgItem(box, IDYES);
    if (!button) return 1;
    const std::vector<HWND> shown = VisibleStatics(box);
    if (shown.empty()) return 1;
    Print(TextOf(shown.front()) + L"\n");
    if (HWND expando = ChildWithText(box, L"Button", L"显示详情")) {
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(expando));
      ::Sleep(500);
      for (HWND label : VisibleStatics(box))
        if (std::find(shown.begin(), shown.end(), label) == shown.end())
          Print(L"--- 详情\n" + TextOf(label) + L"\n");
      // 复制详情 puts all of them on the clipboard.
      if (HWND copy = ChildWithText(box, L"Button", L"复制详情")) {
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(copy), BN_CLICKED),
                       reinterpret_cast<LPARAM>(copy));
        ::Sleep(500);
        Print(L"--- 复制\n" + ClipboardText() + L"\n");
      }
    }
    if (argc == 4) {
      ::Sleep(500);  // until the box has drawn itself
      if (!SaveScreen(argv[3])) return 1;
    }
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return 0;
  }
  if (command == L"preview" && (argc == 3 || argc == 4)) {
    // The preview: its summary and how many files it lists; then 应用 or 取消.
    HWND preview = WaitFor(L"TPreviewWindow", nullptr);
    if (!preview) return 1;
    HWND files = ::GetDlgItem(preview, 301);
    HWND lines = ::GetDlgItem(preview, 302);
    Print(TextOf(::GetDlgItem(preview, 303)) + L"\n--- files " +
          std::to_wstring(::SendMessageW(files, LB_GETCOUNT, 0, 0)) + L", lines " +
          std::to_wstring(::SendMessageW(lines, LB_GETCOUNT, 0, 0)) + L"\n");
    if (argc == 4) {
      ::Sleep(500);  // until it has drawn itself
      if (!SaveScreen(argv[3])) return 1;
    }
    const int button = std::wstring(argv[2]) == L"apply" ? IDOK : IDCANCEL;
    ::PostMessageW(preview, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return 0;
  }
  if (command == L"history" && (argc == 3 || argc == 4)) {
    // The history window: prints its rows, then presses 撤销到这里 on the
    // row given, or closes with "close".
    HWND history = WaitFor(L"THistoryWindow", nullptr);
    if (!history) return 1;
    // Nothing that passes a pointer reaches another process's list: its
    // rows are counted, and chosen with the keys.
    HWND list = ::GetDlgItem(history, 501);
    Print(TextOf(::GetDlgItem(history, 502)) + L"\n--- rows " +
          std::to_wstring(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) + L"\n");
    if (argc == 4) {
      ::Sleep(500);
      if (!SaveScreen(argv[3])) return 1;
    }
    const std::wstring row = argv[2];
    if (row == L"close") {
      ::PostMessageW(history, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    }
    ::SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    for (long down = std::wcstol(row.c_str(), nullptr, 10); down > 0; --down)
      ::SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    ::Sleep(200);
    HWND undoBack = ::GetDlgItem(history, 503);
    if (!::IsWindowEnabled(undoBack)) return 1;
    ::PostMessageW(history, WM_COMMAND, MAKEWPARAM(503, BN_CLICKED),
                   reinterpret_cast<LPARAM>(undoBack));
    return 0;
  }
  if (command == L"find" && (argc == 3 || argc == 4)) {
    // The find window: searches for the item, prints the line under the
    // table and how many rows it has, and closes.
    HWND find = WaitFor(L"TFindWindow", nullptr);
    if (!find) return 1;
    ::SendMessageW(::GetDlgItem(find, 401), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    ::SendMessageW(find, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    Print(TextOf(::GetDlgItem(find, 403)) + L"\n--- rows " +
          std::to_wstring(::SendMessageW(::GetDlgItem(find, 402), LVM_GETITEMCOUNT, 0, 0)) + L"\n");
    if (argc == 4) {
      ::Sleep(500);
      if (!SaveScreen(argv[3])) return 1;
    }
    ::PostMessageW(find, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  HWND form = WaitFor(L"TForm1", nullptr);
  if (!form) return 1;
  if (command == L"wait") return 0;
  if (command == L"settle") {  // no message box open, and the window waits for input
    for (int i = 0; i < 100 && OpenBoxOf(form); ++i) ::Sleep(100);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(form, &processId);
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId)) {
      ::WaitForInputIdle(process, 10000);
      ::CloseHandle(process);
    }
    return OpenBoxOf(form) ? 1 : 0;
  }
  if (command == L"size") {  // the window's outer and client sizes, and its screen's work area
    RECT outer, client;
    ::GetWindowRect(form, &outer);
    ::GetClientRect(form, &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(form, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const auto rect = [](const RECT& r) {
      return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
             std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom);
    };
    Print(L"window " + rect(outer) + L" client " + std::to_wstring(client.right) + L" " +
          std::to_wstring(client.bottom) + L" work " + rect(work) + L"\n");
    return 0;
  }
  if (command == L"bar") {  // the position of ProgressBar1, the topmost bar (bars have no ID)
    struct Topmost {
      HWND bar = nullptr;
      LONG top = 0;
    } topmost;
    ::EnumChildWindows(
        form,
        [](HWND child, LPARAM found) -> BOOL {
          wchar_t kind[64] = {};
          ::GetClassNameW(child, kind, 64);
          if (std::wstring(kind) != L"msctls_progress32") return TRUE;
          RECT bounds;
          ::GetWindowRect(child, &bounds);
          auto& best = *reinterpret_cast<Topmost*>(found);
          if (!best.bar || bounds.top < best.top) best = {child, bounds.top};
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&topmost));
    HWND bar = topmost.bar;
    if (!bar) return 1;
    Print(std::to_wstring(::SendMessageW(bar, PBM_GETPOS, 0, 0)) + L"\n");
    return 0;
  }
  if (command == L"activate") {  // as a window manager would on a click of the caption
    ::SetForegroundWindow(form);
    return 0;
  }
  if (command == L"focus") {  // the ID of the control that has the focus
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &info);
    Print(std::to_wstring(info.hwndFocus ? ::GetDlgCtrlID(info.hwndFocus) : -1) + L" active=" +
          std::to_wstring(info.hwndActive == form) + L" foreground=" +
          std::to_wstring(::GetForegroundWindow() == form) + L"\n");
    return 0;
  }
  if (argc < 3) return 2;
  const int id = std::wcstol(argv[2], nullptr, 10);
  if (command == L"drop") {
    // As Explorer drops a file or folder: the DROPFILES block is made in the
    // window's own process, where a fixed block's address is its handle.
    const std::wstring path = argv[2];
    DWORD processId = 0;
    ::GetWindowThreadProcessId(form, &processId);
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return 1;
    std::vector<char> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
    auto* files = reinterpret_cast<DROPFILES*>(block.data());
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    void* remote =
        ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    const bool written =
        remote && ::WriteProcessMemory(process, remote, block.data(), block.size(), nullptr);
    ::CloseHandle(process);
    if (!written) return 1;
    ::PostMessageW(form, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    return 0;
  }
  if (command == L"command") {
    ::PostMessageW(form, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return 0;
  }
  HWND control = ::GetDlgItem(form, id);
  if (!control) return 1;
  if (command == L"where") {
    PrintCentre(control);
  } else if (command == L"text") {
    Print(TextOf(control) + L"\n");
  } else if (command == L"list") {  // a list box's rows, and the one selected
    const LRESULT count = ::SendMessageW(control, LB_GETCOUNT, 0, 0);
    std::wstring rows;
    for (LRESULT i = 0; i < count; ++i) {
      std::wstring row(static_cast<std::size_t>(::SendMessageW(control, LB_GETTEXTLEN, i, 0)) + 1,
                       L'\0');
      row.resize(static_cast<std::size_t>(
          ::SendMessageW(control, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()))));
      rows += row + L" ";
    }
    Print(rows + L"| " + std::to_wstring(::SendMessageW(control, LB_GETCURSEL, 0, 0)) + L"\n");
  } else if (command == L"set" && argc == 4) {
    ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
  } else {
    return 2;
  }
  return 0;
}
