/*
 * Builds the modal dialogs of the Qt window and hands them out as the callbacks of a
 * WindowServices. The Make functions configure a dialog and return it unshown; the lambdas in
 * Desktop run one with exec and turn the outcome into a plain value, such as a bool, an optional
 * or a string. Two small classes fill gaps in Qt's Chinese: a translator that
 * LoadChineseTranslation installs on the application, and a proxy model that belongs to the folder
 * chooser.
 */
#include "window/qt/window_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "texts/texts.h"
#include "window/qt/find_dialog.h"
#include "window/qt/history_dialog.h"
#include "window/qt/preview_dialog.h"

namespace droprate::window::qt {

std::unique_ptr<QMessageBox> MakeNoticeBox(QWidget* owner, const QString& text,
                                           const QString& details) {
  // The box is both a Qt child of owner and held by the returned pointer. Deleting it through the
  // pointer also takes it off the owner's children, so the pointer has to go before the owner
  // does.
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information,
                                           QString::fromUtf8(texts::kNoticeCaption), text,
                                           QMessageBox::Ok, owner);
  // A long list goes to the details area, which scrolls; the text itself holds
  // a few lines, so the box always fits the screen.
  if (!details.isEmpty()) box->setDetailedText(details);
  return box;
}

std::unique_ptr<QMessageBox> MakeWarningBox(QWidget* owner, const QString& text,
                                            const QString& details) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Warning, QString::fromUtf8(texts::kNoticeCaption), text, QMessageBox::Ok, owner);
  if (!details.isEmpty()) box->setDetailedText(details);
  return box;
}

std::unique_ptr<QMessageBox> MakeEncodingQuestion(QWidget* owner, const QString& question) {
  // NoButton keeps the standard OK away, so the box has just the buttons added below.
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Question, QString::fromUtf8(texts::kNoticeCaption),
                                    question, QMessageBox::NoButton, owner);
  QPushButton* gbk =
      box->addButton(QString::fromUtf8(texts::kEncodingGbk), QMessageBox::AcceptRole);
  // Both encodings have the accept role, so the role cannot tell them apart; askEncoding reads
  // these object names instead of the shown labels.
  gbk->setObjectName(QStringLiteral("Gbk"));
  box->addButton(QString::fromUtf8(texts::kEncodingUtf8), QMessageBox::AcceptRole)
      ->setObjectName(QStringLiteral("Utf8"));
  // As the only button with the reject role it is also what Escape and closing the box count as.
  box->addButton(QString::fromUtf8(texts::kCancel), QMessageBox::RejectRole);
  box->setDefaultButton(gbk);
  return box;
}

namespace {

// The few words of Qt's dialogs that its Chinese translation leaves out.
class MissingWords final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No catalogue is loaded into this translator, so the base class would report it empty, and Qt
  // asks this when a translator is installed.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    (void)disambiguation, (void)n;  // the same word on every platform and in every number
    if (!context || !source) return {};
    for (const texts::QtWord& word : texts::kQtWords)
      if (word.context == context && word.source == source) return QString::fromUtf8(word.chinese);
    // A null string means "not known here": Qt then asks the next translator and at last falls
    // back to the source text.
    return {};
  }
};

// Qt's own chooser writes a folder's date in the system's language, which
// on a server without one is English ("18 Dec"): the rest of the window is
// Chinese, so its dates are too.
class ChineseDates final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Other roles and columns pass through unchanged, as does a source that is no
    // QFileSystemModel, for which the cast gives null. lastModified belongs to the source model
    // and needs one of its indexes, hence mapToSource.
    if (role == Qt::DisplayRole && index.column() == kDateColumn && files)
      return QLocale(QLocale::Chinese, QLocale::China)
          .toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kDateColumn = 3;  // name, size, type, date
};

}  // namespace

std::unique_ptr<QFileDialog> MakeFolderChooser(QWidget* owner, const QString& prompt,
                                               const QString& start) {
  auto dialog = std::make_unique<QFileDialog>(owner, prompt, start);
  // ShowDirsOnly takes effect only in Directory mode, so the two settings belong together.
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // Only Qt's own chooser takes it; a desktop's chooser writes its own dates.
  dialog->setProxyModel(new ChineseDates(dialog.get()));
  return dialog;
}

bool LoadChineseTranslation(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  // On failure nothing is installed, not even MissingWords, and the application keeps the texts it
  // had.
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // Asked after Qt's own catalogue, which is asked first as installed last.
  QCoreApplication::installTranslator(new MissingWords(&application));
  return QCoreApplication::installTranslator(translator);
}

WindowServices WindowServices::Desktop() {
  WindowServices services;
  services.startDetached = droptable::StartThisProgramDetached;
  services.showNotice = [](QWidget* owner, const QString& text, const QString& details) {
    // The temporary pointer lives to the end of this statement, so the box exists while exec runs
    // and is gone right after.
    MakeNoticeBox(owner, text, details)->exec();
  };
  services.showWarning = [](QWidget* owner, const QString& text, const QString& details) {
    MakeWarningBox(owner, text, details)->exec();
  };
  services.askEncoding = [](QWidget* owner,
                            const QString& question) -> std::optional<droptable::FileEncoding> {
    const auto box = MakeEncodingQuestion(owner, question);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    if (clicked && clicked->objectName() == QStringLiteral("Gbk"))
      return droptable::FileEncoding::Gbk;
    if (clicked && clicked->objectName() == QStringLiteral("Utf8"))
      return droptable::FileEncoding::Utf8;
    // 取消, Escape and closing the box end here, since their button has neither name.
    return std::nullopt;
  };
  services.showError = [](QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
  };
  services.ask = [](QWidget* owner, const QString& question) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(texts::kNoticeCaption), question,
                    QMessageBox::Yes | QMessageBox::No, owner);
    // Enter pressed without reading answers No, as Escape does; only an explicit Yes gives true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };
  services.showPreview = [](QWidget* owner, const CommandPreview& preview) {
    PreviewDialog dialog(preview, owner);
    return dialog.exec() == QDialog::Accepted;
  };
  services.showHistory = [](QWidget* owner, const HistoryTable& table) {
    HistoryDialog dialog(table, owner);
    dialog.exec();
    // The choice is read from the dialog after exec, while it is still alive on the stack.
    return dialog.chosen();
  };
  services.showFind = [](QWidget* owner, WindowFace::FindHandler& handler) {
    FindDialog dialog(handler, owner);
    dialog.exec();
  };
  services.chooseFolder = [](QWidget* owner, const QString& prompt, const QString& start) {
    const auto dialog = MakeFolderChooser(owner, prompt, start);
    if (dialog->exec() != QDialog::Accepted) return QString();
    // value(0) gives an empty string for an empty list, where indexing would be out of range; the
    // caller then sees the same as after a cancel.
    return dialog->selectedFiles().value(0);
  };
  services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return services;
}

}  // namespace droprate::window::qt
