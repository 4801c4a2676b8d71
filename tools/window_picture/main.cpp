// Saves pictures of the main window at work, so that a person can look at it
// without a display:
//   QT_QPA_PLATFORM=offscreen window-picture OUTPUT.png [DROP_DIR]
//   QT_QPA_PLATFORM=offscreen window-picture --busy OUTPUT.png DROP_DIR
// With a drop folder, it doubles every rate there as a user would and saves
// the completion notice as OUTPUT-notice.png, adds an entry for a list of
// monsters of which several have no file (OUTPUT-skipped.png), and scales
// again with one file made read-only (OUTPUT-error.png), and previews a
// scaling (OUTPUT-preview.png) and finds where an item drops (OUTPUT-find.png), removes an
// item found nowhere (OUTPUT-nothing-found.png) and adds a Chinese name to a
// folder that shows no encoding (OUTPUT-encoding.png). With --busy (a
// folder of a few thousand files), it saves the window halfway through a
// scaling (OUTPUT), and the screen while the undo's work window shows
// (OUTPUT-undo.png). Use a copy of the folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "window/qt/find_dialog.h"
#include "window/qt/preview_dialog.h"
#include "window/qt/tform1.h"
#include "window/qt/window_services.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// The window halfway through a long scaling, and the screen while the undo
// of it shows its work window: taken by a timer, which fires while the
// window repaints in the work.
int SaveBusy(const QString& output, const QString& folder) {
  auto services = droprate::window::qt::WindowServices::Desktop();
  services.showNotice = [](QWidget*, const QString&, const QString&) {};
  services.ask = [](QWidget*, const QString&) { return true; };
  services.showWarning = [](QWidget*, const QString&, const QString&) {};
  services.askEncoding = [](QWidget*, const QString&) {
    return std::optional<droprate::droptable::FileEncoding>();
  };
  droprate::window::qt::TForm1 form(services);
  form.Edit6->setText(folder);
  form.Edit1->setText(QStringLiteral("2"));
  form.show();
  QApplication::processEvents();
  bool midRun = false, undoing = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const int bar = form.ProgressBar1->value();
    if (!midRun && bar >= 45 && bar <= 70) midRun = Save(form, output);
    auto* work = form.findChild<QProgressDialog*>(QStringLiteral("WorkWindow"));
    if (!undoing && work && work->isVisible() && work->value() >= 30) {
      QApplication::processEvents();
      QString path = output;
      path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("-undo"));
      undoing = form.screen()->grabWindow(0).copy(form.frameGeometry()).save(path);
    }
  });
  watch.start();
  form.Button1->click();
  form.N3->trigger();
  if (!midRun) std::fprintf(stderr, "no picture halfway through the scaling\n");
  if (!undoing) std::fprintf(stderr, "no picture of the undo's work window\n");
  return midRun && undoing ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  droprate::window::qt::LoadChineseTranslation(application);
  if (argc == 4 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--busy"))
    return SaveBusy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [DROP_DIR]\n", argv[0]);
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const auto named = [&](const char* suffix) {
    QString path = output;
    return path.insert(path.lastIndexOf(QLatin1Char('.')), QString::fromLatin1(suffix));
  };
  QString boxPath = named("-notice");

  auto services = droprate::window::qt::WindowServices::Desktop();
  bool saved = true;
  services.showNotice = [&](QWidget* owner, const QString& text, const QString& details) {
    const auto box = droprate::window::qt::MakeNoticeBox(owner, text, details);
    box->show();
    saved = Save(*box, boxPath) && saved;
  };
  // The preview of a scaling, which is then cancelled (OUTPUT-preview.png).
  services.showPreview = [&](QWidget* owner, const droprate::window::CommandPreview& preview) {
    droprate::window::qt::PreviewDialog dialog(preview, owner);
    dialog.show();
    saved = Save(dialog, named("-preview")) && saved;
    return false;
  };
  // Where 金创药 drops (OUTPUT-find.png).
  services.showFind = [&](QWidget* owner, droprate::window::WindowFace::FindHandler& handler) {
    droprate::window::qt::FindDialog dialog(handler, owner);
    dialog.item->setText(QStringLiteral("金创药"));
    dialog.Search();
    dialog.show();
    saved = Save(dialog, named("-find")) && saved;
  };
  services.showWarning = [&](QWidget* owner, const QString& text, const QString& details) {
    const auto box = droprate::window::qt::MakeWarningBox(owner, text, details);
    box->show();
    saved = Save(*box, boxPath) && saved;
  };
  services.askEncoding = [&](QWidget* owner, const QString& question) {
    const auto box = droprate::window::qt::MakeEncodingQuestion(owner, question);
    box->show();
    saved = Save(*box, boxPath) && saved;
    return std::optional<droprate::droptable::FileEncoding>();
  };
  services.showError = [&](QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.show();
    saved = Save(box, boxPath) && saved;
  };
  droprate::window::qt::TForm1 form(services);
  form.Edit2->setText(QStringLiteral("0.5"));
  form.Edit3->setText(QStringLiteral("金创药"));
  form.Edit8->setText(QStringLiteral("500"));
  form.Edit9->setText(QStringLiteral("活动礼券"));
  form.Edit4->setText(QStringLiteral("300"));
  form.Edit5->setText(QStringLiteral("冰霜战斧"));
  form.ListBox1->addItems(
      {QStringLiteral("冰霜巨人"), QStringLiteral("石像守卫"), QStringLiteral("山贼头领")});
  form.ListBox1->setCurrentRow(1);
  // Typed after the list was made, as an operator would: the line below the
  // list says it is listed already.
  form.Edit7->setText(QStringLiteral("山贼头领.txt"));
  form.Edit1->setText(QStringLiteral("2"));
  form.show();
  if (argc == 3) {
    const QString folder = QString::fromLocal8Bit(argv[2]);
    form.Edit6->setText(folder);
    form.Button1->click();
    const bool window = Save(form, output);

    // The preview of doubling again, and 查找物品, before any command adds
    // an entry: both show the sample folder's entries as they are.
    form.N5->setChecked(true);
    form.Button1->click();
    form.N7->trigger();
    form.N5->setChecked(false);

    boxPath = named("-skipped");
    form.ListBox1->clear();
    for (const char* name :
         {"鸡", "鹿", "狼", "骷髅", "白野猪", "黑野猪", "红野猪", "沃玛卫士", "沃玛战将",
          "祖玛雕像", "祖玛卫士", "触龙神", "赤月恶魔", "牛魔王", "白猪 ", "邪恶钳虫", "月魔蜘蛛"})
      form.ListBox1->addItem(QString::fromUtf8(name));
    form.Button3->click();

    boxPath = named("-error");
    const QString readOnly = folder + QStringLiteral("石像守卫.txt");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    form.Button1->click();
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A removal of an item found nowhere, and adding a Chinese name to a
    // folder of an English server, whose files show no encoding.
    boxPath = named("-nothing-found");
    form.Edit9->setText(QStringLiteral("活动礼卷"));
    form.Button8->click();
    boxPath = named("-encoding");
    const QString english = folder + QStringLiteral("english/");
    QDir().mkpath(english);
    QFile hen(english + QStringLiteral("Hen.txt"));
    if (hen.open(QIODevice::WriteOnly)) hen.write("1/4 SunPotion\r\n");
    hen.close();
    form.Edit6->setText(english);
    form.Button7->click();
    return window && saved ? 0 : 1;
  } else {
    form.Edit6->setText(QStringLiteral("/srv/game/drops/"));
  }
  return Save(form, output) && saved ? 0 : 1;
}
