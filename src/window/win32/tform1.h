#pragma once
// The main window on Windows, made of the system's own controls at the
// designed bounds. It reads its fields, hands them to the window logic and
// shows what comes back (message boxes, the list, the bars); what a button
// does is decided there, as for the Qt window.

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/command.h"
#include "droptable/deleting_later.h"
#include "droptable/system_file_system.h"
#include "window/key_filter.h"
#include "window/responsive_file_system.h"
#include "window/window_controller.h"
#include "window/window_layout.h"
#include "window/window_logic.h"

namespace droprate::window::win32 {

class NameCompletion;

class TForm1 {
 public:
  explicit TForm1(HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND handle() const { return Form1; }
  // Runs the message loop until the window is closed; returns the exit code.
  int Run(int showCommand);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR form);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleField(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  // Scales the design for the window's density (dpi_), within the work area
  // of its screen: every control's bounds, the fonts, the folder picture.
  void Rescale(const RECT& workArea);
  // The window's outer size at its scale and density.
  window::Size WindowSize() const;
  void CreateMenus();
  // A key or paste a number field does not take: a beep, and what it takes
  // in a balloon at the field for a few seconds.
  void RefuseInput(HWND field, window::NumberField kind);
  // A hint shown when the pointer rests on the control.
  void AddTip(HWND control, const std::string& text);
  HWND Make(const wchar_t* kind, const wchar_t* text, DWORD style, RECT bounds, int id);
  void OnCommand(int id);

  void FormCreate();
  void Button1sClick();
  // Notes the control that has the focus, and gives it back to it.
  void KeepFocus();
  void GiveFocusBack();

  // While busy, repaints a few times a second (now: at once).
  void LetWindowRepaint(bool now = false);

  static constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  static constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

  HINSTANCE instance_;
  UINT dpi_ = 96;
  double scale_ = 1.0;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  HBITMAP folderPicture_ = nullptr;
  HMENU popupMenu_ = nullptr;
  HMENU editMenu_ = nullptr;
  HWND tips_ = nullptr;
  HWND balloon_ = nullptr;  // a refused key's, where a field shows none of its own
  static constexpr UINT_PTR kBalloonTool = 1;
  static constexpr UINT_PTR kBalloonTimer = 1;
  static constexpr UINT kBalloonMs = 3000;
  DWORD lastRepaint_ = 0;
  bool busy_ = false;
  // Every command's disk: long work that moves no bar still lets the window repaint.
  window::ResponsiveFileSystem disk_{droptable::SystemFileSystem(), [this] { LetWindowRepaint(); }};
  class Face;
  std::unique_ptr<Face> face_;
  std::unique_ptr<window::WindowController> controller_;

  HWND Form1 = nullptr;
  // Every control by its designed name (window_layout.h), and those the
  // window itself reads or watches.
  std::map<std::string_view, HWND> controls_;
  HWND Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9;
  HWND ListBox1, Label9;
  HWND focus_ = nullptr;  // the control that had the focus when the window lost it
  std::unique_ptr<NameCompletion> monsterNames_;  // what Edit7 offers
  bool unknownMonster_ = false;                   // Edit7's name has no drop file: drawn in red
  bool comStarted_ = false;
  std::vector<HFONT> retiredFonts_;  // replaced by Rescale, deleted at the end
};

}  // namespace droprate::window::win32
