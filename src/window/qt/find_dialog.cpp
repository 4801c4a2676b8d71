/*
 * Builds the item search dialog in code and fills its table from what the handler returns. Search
 * makes one table row per found row and keeps that row's index under Qt::UserRole in its cells, so
 * a double-click still reaches the right entry of monsters_ after the table has been re-sorted.
 * Each search replaces the rows and monsters_ together, and the two must stay in step. The handler
 * is held by reference and has to outlive the dialog.
 */
#include "window/qt/find_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "texts/texts.h"

namespace droprate::window::qt {

namespace {

// Sorts by the row's place in the controller's order, most common first,
// which the chance's text does not tell ("1/30" before "1/300").
class RankedItem : public QTableWidgetItem {
 public:
  RankedItem(const QString& text, int rank) : QTableWidgetItem(text) {
    setData(Qt::UserRole, rank);
  }
  // Compares ranks as integers, so rank 2 sorts before rank 10; the base class would compare the
  // shown text.
  bool operator<(const QTableWidgetItem& other) const override {
    return data(Qt::UserRole).toInt() < other.data(Qt::UserRole).toInt();
  }
};

// The column that gets RankedItem cells and the sort after a search; it must match the column
// order of both the headers and the handler's rows.
constexpr int kChanceColumn = 1;

}  // namespace

FindDialog::FindDialog(WindowFace::FindHandler& handler, QWidget* owner)
    : QDialog(owner), handler_(handler) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(QString::fromUtf8(texts::kFindCaption));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8(texts::kFindItemLabel), this));
  item = new QLineEdit(this);
  item->setObjectName(QStringLiteral("Item"));
  row->addWidget(item, 1);
  find = new QPushButton(QString::fromUtf8(texts::kFindButton), this);
  find->setObjectName(QStringLiteral("Find"));
  find->setDefault(true);
  row->addWidget(find);
  layout->addLayout(row);
  folder = new QLabel(this);
  folder->setObjectName(QStringLiteral("Folder"));
  folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(folder);

  const std::vector<std::string> columns = texts::FoundColumns();
  table = new QTableWidget(0, static_cast<int>(columns.size()), this);
  table->setObjectName(QStringLiteral("Found"));
  QStringList headers;
  for (const std::string& column : columns) headers << QString::fromStdString(column);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  // Rows as compact as a list's: one line of text and a little room.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setSortingEnabled(true);
  table->setToolTip(QString::fromUtf8(texts::kFindTableTip));
  layout->addWidget(table, 1);
  message = new QLabel(this);
  message->setObjectName(QStringLiteral("Message"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message);
  added = new QLabel(this);
  added->setObjectName(QStringLiteral("Added"));
  layout->addWidget(added);

  connect(find, &QPushButton::clicked, this, &FindDialog::Search);
  connect(item, &QLineEdit::returnPressed, this, &FindDialog::Search);
  // The row clicked is a place on the screen, not in monsters_: after a sort, row 0 may hold rank
  // 7, and monsters_[7] is the one to add. A rank beyond the end of monsters_ is ignored.
  connect(table, &QTableWidget::cellDoubleClicked, this, [this](int at, int) {
    const int rank = table->item(at, 0)->data(Qt::UserRole).toInt();
    if (rank >= 0 && rank < static_cast<int>(monsters_.size()))
      added->setText(
          QString::fromStdString(handler_.AddMonster(monsters_[static_cast<std::size_t>(rank)])));
  });

  // Width and height are limited separately: a work area 400 pixels high cuts 420 to 360, while
  // 640 stays if 90 % of the width allows it.
  QSize size(640, 420);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  resize(size);
}

void FindDialog::Search() {
  const FoundRows found = handler_.Search(item->text().toStdString());
  monsters_ = found.monsters;
  // Sorting is off while the cells go in: otherwise setItem on the sorted column could move the
  // row at once, and its remaining cells would land in another row.
  table->setSortingEnabled(false);
  table->setRowCount(static_cast<int>(found.rows.size()));
  for (int row = 0; row < static_cast<int>(found.rows.size()); ++row) {
    const std::vector<std::string>& cells = found.rows[static_cast<std::size_t>(row)];
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      const QString text = QString::fromStdString(cells[static_cast<std::size_t>(column)]);
      QTableWidgetItem* cell =
          column == kChanceColumn ? new RankedItem(text, row) : new QTableWidgetItem(text);
      // Plain cells carry the rank too, since the double-click reads it from column 0, whichever
      // column was clicked.
      cell->setData(Qt::UserRole, row);
      table->setItem(row, column, cell);
    }
  }
  table->setSortingEnabled(true);
  // Ascending by rank, so the handler's first row is on top again, whatever column the operator
  // had sorted by before this search.
  table->sortItems(kChanceColumn);
  table->resizeColumnsToContents();
  folder->setText(QString::fromStdString(found.folder));
  message->setText(QString::fromStdString(found.message));
  // The line about an earlier double-click belongs to the old rows.
  added->clear();
  QStringList calls;
  for (const std::string& line : found.unfollowedCalls) calls << QString::fromStdString(line);
  // Set on every search, so that the calls listed for the previous one do not linger when this one
  // has none.
  message->setToolTip(calls.join('\n'));
}

}  // namespace droprate::window::qt
