/*
 * Lays out a dry run's result as a summary, a list of changed files and the lines of the chosen
 * file, and ends accepted or rejected without running anything itself. Choosing a file calls
 * ShowFile, which refills the line list from preview_. A file's row is its index in
 * preview_.files, so the list must keep that order. preview_ refers to the caller's object, which
 * has to outlive the dialog.
 */
#include "window/qt/preview_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include "texts/texts.h"
#include "window/window_layout.h"

namespace droprate::window::qt {

namespace {

const QColor kRemoved(176, 0, 0);
const QColor kAdded(0, 128, 0);

}  // namespace

PreviewDialog::PreviewDialog(const CommandPreview& preview, QWidget* owner)
    : QDialog(owner), preview_(preview) {
  setObjectName(QStringLiteral("PreviewDialog"));
  setWindowTitle(QString::fromUtf8(texts::kPreviewCaption));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);

  summary = new QLabel(QString::fromStdString(preview.summary), this);
  summary->setObjectName(QStringLiteral("Summary"));
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary->setWordWrap(true);
  layout->addWidget(summary);

  auto* splitter = new QSplitter(this);
  files = new QListWidget(splitter);
  files->setObjectName(QStringLiteral("Files"));
  // Lets the view measure one row for all of them, which holds as long as each is a single line.
  files->setUniformItemSizes(true);
  for (const PreviewFile& file : preview.files) files->addItem(QString::fromStdString(file.name));
  lines = new QListWidget(splitter);
  lines->setObjectName(QStringLiteral("Lines"));
  lines->setUniformItemSizes(true);
  lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Extra width goes to the files and the lines at about 1 to 3.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter, 1);
  // With no file to select, ShowFile is not called and this note stays.
  if (preview.files.empty()) lines->addItem(QString::fromUtf8(texts::kNoChangedLines));

  auto* buttons = new QDialogButtonBox(this);
  apply = buttons->addButton(QString::fromUtf8(texts::kApply), QDialogButtonBox::AcceptRole);
  apply->setObjectName(QStringLiteral("Apply"));
  // A command that found nothing to work on has nothing to apply.
  apply->setEnabled(preview.applicable);
  QPushButton* cancel =
      buttons->addButton(QString::fromUtf8(texts::kCancel), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected before row 0 is selected, as that selection is what fills the line list on opening.
  connect(files, &QListWidget::currentRowChanged, this, &PreviewDialog::ShowFile);
  if (!preview.files.empty()) files->setCurrentRow(0);

  // As large as the window it previews for, never larger than the screen.
  QSize size(720, 520);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  resize(size);
  // A disabled button cannot take the focus, so it goes to cancel when there is nothing to apply.
  if (preview.applicable)
    apply->setFocus();
  else
    cancel->setFocus();
}

// Row -1, meaning no current file, just leaves the list empty.
void PreviewDialog::ShowFile(int row) {
  lines->clear();
  if (row < 0 || row >= static_cast<int>(preview_.files.size())) return;
  const PreviewFile& file = preview_.files[static_cast<std::size_t>(row)];
  // Holds back repainting while the lines go in; the early return stands above this, so updates
  // are always turned on again.
  lines->setUpdatesEnabled(false);
  for (const PreviewLine& line : file.lines) {
    auto* item = new QListWidgetItem(QString::fromStdString(ShownLine(file, line)));
    // Any mark other than '-' is coloured as added.
    item->setForeground(line.mark == '-' ? kRemoved : kAdded);
    lines->addItem(item);
  }
  lines->setUpdatesEnabled(true);
}

}  // namespace droprate::window::qt
