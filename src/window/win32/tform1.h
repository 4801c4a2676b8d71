#pragma once
// The main window on Windows, made of the system's own controls at the
// designed bounds. It reads its fields, hands them to the window logic and
// shows what comes back (message boxes, the list, the bars); what a button
// does is decided there, as for the Qt window.

#include <windows.h>

#include <string>
#include <vector>

#include "droptable/command.h"
#include "droptable/system_file_system.h"
#include "window/responsive_file_system.h"
#include "window/window_logic.h"

namespace droprate::window::win32 {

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
  void CreateMenus();
  // A hint shown when the pointer rests on the control.
  void AddTip(HWND control, const std::string& text);
  HWND Make(const wchar_t* kind, const wchar_t* text, DWORD style, RECT bounds, int id);
  void OnCommand(int id);

  void FormCreate();
  void Button1sClick();
  void Button4Click();
  void Button5Click();
  void N1Click();
  void N3Click();
  void N4Click();
  void Label9Click();

  void RunFileCommand(droptable::Command command, HWND bar);
  // Shows an outcome's error report or notice, then lets the folder go.
  void ShowOutcome(window::CommandOutcome& outcome);
  void ShowNotice(const std::string& text, const std::string& details = {});
  window::WindowFields Fields() const;
  window::ProgramPlace Program() const;
  std::vector<std::string> ListItems() const;
  void SetListItems(const std::vector<std::string>& items);
  void ShowProgress(HWND bar, int position);
  // While a command runs the window takes no input but repaints.
  void SetBusy(bool busy);
  // While busy, repaints a few times a second (now: at once).
  void LetWindowRepaint(bool now = false);

  HINSTANCE instance_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  HBITMAP folderPicture_ = nullptr;
  HMENU popupMenu_ = nullptr;
  HWND tips_ = nullptr;
  DWORD lastRepaint_ = 0;
  bool busy_ = false;
  // Every command's disk: long work that moves no bar still lets the window repaint.
  window::ResponsiveFileSystem disk_{droptable::SystemFileSystem(), [this] { LetWindowRepaint(); }};

  HWND Form1 = nullptr;
  HWND Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9, Label10, Label11,
      Label12, Label13, Label14, Label15, Label16;
  HWND Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9;
  HWND Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, Button1s;
  HWND GroupBox1, GroupBox2, GroupBox3, GroupBox4;
  HWND ProgressBar1, ProgressBar2, ProgressBar3, ProgressBar4;
  HWND ListBox1;
};

}  // namespace droprate::window::win32
