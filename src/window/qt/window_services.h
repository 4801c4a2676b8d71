#pragma once
// What the window asks of the desktop: message boxes, the folder chooser and
// the web browser. The program uses the real ones; tests put in their own so
// that nothing modal ever opens.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "droptable/deleting_later.h"
#include "droptable/encoding.h"
#include "window/preview.h"
#include "window/window_controller.h"

class QCoreApplication;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace droprate::window::qt {

struct WindowServices {
  // A modal information box titled "提示" with one OK button; details, when
  // not empty, go to the box's scrollable details area.
  std::function<void(QWidget* owner, const QString& text, const QString& details)> showNotice;
  // A modal warning box titled "提示" with one OK button: the command did
  // nothing; details as for showNotice.
  std::function<void(QWidget* owner, const QString& text, const QString& details)> showWarning;
  // A modal question titled "提示" with the buttons GBK, UTF-8 and 取消: the
  // encoding chosen, or none.
  std::function<std::optional<droptable::FileEncoding>(QWidget* owner, const QString& question)>
      askEncoding;
  // A modal critical box with one OK button, for an error that stopped a command.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> showError;
  // A modal question titled "提示" with Yes and No; true for Yes.
  std::function<bool(QWidget* owner, const QString& question)> ask;
  // The preview of a command with 应用 and 取消; true for 应用.
  std::function<bool(QWidget* owner, const CommandPreview& preview)> showPreview;
  // 编辑 > 修改历史, modal: the row 撤销到这里 was pressed on, or none.
  std::function<std::optional<std::size_t>(QWidget* owner, const HistoryTable& table)> showHistory;
  // 查看 > 查找物品, modal; it searches through the handler.
  std::function<void(QWidget* owner, WindowFace::FindHandler& handler)> showFind;
  // A folder picked by the user, starting at start (none: the chooser's
  // own choice), or an empty text when cancelled.
  std::function<QString(QWidget* owner, const QString& prompt, const QString& start)> chooseFolder;
  // Opens the address in the browser; false when none could be started.
  std::function<bool(const QUrl& url)> openUrl;
  // Starts this program again to delete what a command set aside; empty:
  // the window deletes it itself before the notice opens.
  droptable::StartDetached startDetached;

  static WindowServices Desktop();
};

// The information box as the window shows it, not yet shown: no larger than
// the screen's available area, however long its text.
std::unique_ptr<QMessageBox> MakeNoticeBox(QWidget* owner, const QString& text,
                                           const QString& details);

// The warning box (a command that did nothing), and the question which
// encoding to add names in, with its buttons GBK ("Gbk"), UTF-8 ("Utf8")
// and 取消, as the window shows them, not yet shown.
std::unique_ptr<QMessageBox> MakeWarningBox(QWidget* owner, const QString& text,
                                            const QString& details);
std::unique_ptr<QMessageBox> MakeEncodingQuestion(QWidget* owner, const QString& question);

// The folder chooser as the window shows it, not yet shown: folders only,
// starting at start, its dates written the Chinese way whatever the
// system's language (the rest of its texts come from the translation below).
std::unique_ptr<QFileDialog> MakeFolderChooser(QWidget* owner, const QString& prompt,
                                               const QString& start);

// Loads Qt's own Chinese texts (确定, the fields' context menus, the folder
// chooser), whatever the system's language; false when they are not installed.
bool LoadChineseTranslation(QCoreApplication& application);

}  // namespace droprate::window::qt
