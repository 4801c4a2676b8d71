/*
 * Shows the kept commands as a read-only table and gives back at most one row index. Sorting is
 * not turned on, so a row's place on the screen is also its index in shown.rows, which is what
 * chosen() returns. The undo button follows the selection; pressing it stores the row and accepts,
 * while closing rejects and leaves chosen_ empty. The texts are copied into the widgets, so shown
 * is needed only during construction.
 */
#include "window/qt/history_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "texts/texts.h"

namespace droprate::window::qt {

HistoryDialog::HistoryDialog(const HistoryTable& shown, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("HistoryDialog"));
  setWindowTitle(QString::fromUtf8(texts::kHistoryCaption));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  folder = new QLabel(QString::fromStdString(shown.folder), this);
  folder->setObjectName(QStringLiteral("Folder"));
  folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(folder);

  const std::vector<std::string> columns = texts::HistoryColumns();
  table =
      new QTableWidget(static_cast<int>(shown.rows.size()), static_cast<int>(columns.size()), this);
  table->setObjectName(QStringLiteral("History"));
  QStringList headers;
  for (const std::string& column : columns) headers << QString::fromStdString(column);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at most, so the choice is never ambiguous.
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
  for (int row = 0; row < static_cast<int>(shown.rows.size()); ++row) {
    const std::vector<std::string>& cells = shown.rows[static_cast<std::size_t>(row)];
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      auto* cell =
          new QTableWidgetItem(QString::fromStdString(cells[static_cast<std::size_t>(column)]));
      // The counts line up on the right, as numbers do.
      if (column >= 2) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, column, cell);
    }
  }
  table->resizeColumnsToContents();
  // Column 1 takes the width the others leave, and keeps doing so as the dialog is resized; the
  // others stay as fitted to their contents just above.
  table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(table, 1);

  auto* buttons = new QDialogButtonBox(this);
  // An ActionRole button triggers neither accepted nor rejected of the box, so it needs its own
  // connection below; the close button's RejectRole arrives through rejected.
  undoBack =
      buttons->addButton(QString::fromUtf8(texts::kUndoToHere), QDialogButtonBox::ActionRole);
  undoBack->setObjectName(QStringLiteral("UndoBack"));
  undoBack->setEnabled(false);
  close = buttons->addButton(QString::fromUtf8(texts::kCloseButton), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("Close"));
  // Enter pressed in the table closes the dialog instead of choosing an undo.
  close->setDefault(true);
  layout->addWidget(buttons);

  connect(table, &QTableWidget::itemSelectionChanged, this,
          [this] { undoBack->setEnabled(!table->selectedItems().isEmpty()); });
  connect(undoBack, &QPushButton::clicked, this, [this] {
    // Selecting a row selects each of its cells, so the list holds several items with the same
    // row(); the first is enough.
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty()) return;
    // Stored before accept(), so the choice is already there when the dialog reports that it has
    // ended.
    chosen_ = static_cast<std::size_t>(selected.front()->row());
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  QSize size(620, 320);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  resize(size);
}

}  // namespace droprate::window::qt
