#pragma once
// 编辑 > 修改历史 on Linux: the folder, a table of the kept commands (newest
// first: time, command with its inputs, files, entries) and the buttons
// 撤销到这里, for the row selected, and 关闭. Resizable; it only shows and
// chooses: the controller asks and undoes.

#include <QDialog>
#include <optional>

#include "window/window_logic.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace droprate::window::qt {

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  HistoryDialog(const HistoryTable& table, QWidget* owner);

  // The row 撤销到这里 was pressed on; none once closed otherwise.
  std::optional<std::size_t> chosen() const { return chosen_; }

  QLabel* folder;
  QTableWidget* table;
  QPushButton* undoBack;
  QPushButton* close;

 private:
  std::optional<std::size_t> chosen_;
};

}  // namespace droprate::window::qt
