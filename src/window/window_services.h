#pragma once
// What the window asks of the desktop: message boxes, the folder chooser and
// the web browser. The program uses the real ones; tests put in their own so
// that nothing modal ever opens.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace droprate::window {

struct WindowServices {
  // A modal information box titled "提示" with one OK button.
  std::function<void(QWidget* owner, const QString& text)> showNotice;
  // A modal critical box with one OK button, for an error that stopped a command.
  std::function<void(QWidget* owner, const QString& caption, const QString& text)> showError;
  // A folder picked by the user, or an empty text when cancelled.
  std::function<QString(QWidget* owner, const QString& prompt)> chooseFolder;
  std::function<void(const QUrl& url)> openUrl;

  static WindowServices Desktop();
};

}  // namespace droprate::window
