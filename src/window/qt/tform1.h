#pragma once
// The main window. It reads its fields, hands them to the drop-table core and
// shows what comes back: notices, the monster list, progress and errors.
// Controls keep the form designer's names, which are also their objectName.

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "droptable/command.h"
#include "droptable/system_file_system.h"
#include "window/qt/window_services.h"
#include "window/responsive_file_system.h"
#include "window/window_controller.h"
#include "window/window_layout.h"
#include "window/window_logic.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QAction;
class QProgressBar;
class QScreen;
class QStringListModel;
class QPushButton;
class QToolButton;

namespace droprate::window::qt {

class LinkLabel;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(WindowServices services = WindowServices::Desktop(), QWidget* parent = nullptr);
  ~TForm1() override;

  // The folder the program file lies in, with a trailing "/".
  static QString ProgramFolder();
  // The folder the folder field starts at: the program's own, unless the
  // program is installed in a system folder; then the one it was started from.
  static QString DefaultFolder();

  void FormCreate();
  void Button1sClick();
  void Button4Click();
  void Button5Click();
  void N1Click();
  void Label9Click();
  // 编辑 > 撤销上次修改, 修改历史.
  void N3Click();
  void N4Click();
  void ShowNotice(const QString& text, const QString& details = {});

  // The drop directory of the last file command.
  const std::string& DropDir() const;

  // Lays the design out at a scale over Qt's own (1: as designed): every
  // control's bounds, the font, the folder picture and the list's rows.
  void SetScale(double scale);
  double scale() const { return scale_; }

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  LinkLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* Label17;  // what is wrong with the name typed into Edit7
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QLineEdit* Edit7;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button8;
  QPushButton* Button9;
  QToolButton* Button1s;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QProgressBar* ProgressBar3;
  QProgressBar* ProgressBar4;
  QListWidget* ListBox1;
  QMenu* PopupMenu1;
  QAction* N1;
  // The menu bar above the designed area, which holds every other control.
  QMenuBar* MainMenu1;
  QMenu* N2;
  QAction* N3;
  QAction* N4;
  QAction* N5;  // 先预览再修改, checkable
  QMenu* N6;    // 查看
  QAction* N7;  // 查找物品
  QWidget* ClientArea;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A folder dragged from the file manager fills the folder field.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class BusyScope;
  class Face;

  QWidget* MakeControl(const window::ControlSpec& control, QWidget* parent);
  void CreateControls();
  void CreateMenu();
  void ConnectHandlers();
  bool Edit1KeyPress(QLineEdit* edit, QKeyEvent* event);
  // The scale at which the window fits the screen's work area with a frame
  // of that size around it: 1 unless the screen is too small.
  double FittingScale(const QScreen* screen, QSize frame) const;
  bool Edit8KeyPress(QLineEdit* edit, QKeyEvent* event);

  // While busy, repaints a few times a second (now: at once).
  void LetWindowRepaint(bool now = false);

  WindowServices services_;
  bool centred_ = false;
  QStringListModel* monsterNames_ = nullptr;  // what Edit7 offers
  double scale_ = 1.0;
  bool busy_ = false;  // a command runs; user input is dropped
  std::unique_ptr<BusyScope> busyScope_;
  QElapsedTimer sinceRepaint_;
  // Every command's disk: long work that moves no bar still lets the window repaint.
  window::ResponsiveFileSystem disk_{droptable::SystemFileSystem(), [this] { LetWindowRepaint(); }};
  std::unique_ptr<Face> face_;
  std::unique_ptr<window::WindowController> controller_;
};

}  // namespace droprate::window::qt
