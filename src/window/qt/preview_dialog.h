#pragma once
// The preview of a command (window/preview.h) before it runs: its summary,
// the changed files one a row, and the lines of the file chosen, removed in
// red and added in green, made only when the file is chosen, so that a
// preview of many thousand files opens at once and scrolls smoothly. 应用
// runs the command, 取消 leaves everything as it is. Resizable, and never
// larger than the screen.

#include <QDialog>

#include "window/preview.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace droprate::window::qt {

class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(const CommandPreview& preview, QWidget* owner);

  QLabel* summary;
  QListWidget* files;
  QListWidget* lines;
  QPushButton* apply;

 private:
  void ShowFile(int row);

  const CommandPreview& preview_;
};

}  // namespace droprate::window::qt
