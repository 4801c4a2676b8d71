#pragma once
// 查看 > 查找物品 on Linux: the item field, 查找, a table of where the item
// drops (the controller's rows, sortable by any column, the chance column
// from the most common to the rarest), with the folder searched above it
// and the line under it. Double-clicking a row adds its monster to the
// monster list, and the dialog says so.

#include <QDialog>

#include "window/window_controller.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace droprate::window::qt {

class FindDialog : public QDialog {
  Q_OBJECT

 public:
  FindDialog(WindowFace::FindHandler& handler, QWidget* owner);

  void Search();

  QLineEdit* item;
  QPushButton* find;
  QLabel* folder;  // the folder searched
  QTableWidget* table;
  QLabel* message;
  QLabel* added;  // what a double-click did to the monster list

 private:
  WindowFace::FindHandler& handler_;
  std::vector<std::string> monsters_;
};

}  // namespace droprate::window::qt
