// Saves pictures of the main window at work, so that a person can look at it
// without a display:
//   QT_QPA_PLATFORM=offscreen window-picture OUTPUT.png [DROP_DIR]
// With a drop folder, it doubles every rate there as a user would, and also
// saves the completion notice as OUTPUT-notice.png. Use a copy of the folder.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <cstdio>

#include "window/tform1.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [DROP_DIR]\n", argv[0]);
    return 1;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QString noticePath = output;
  noticePath.insert(noticePath.lastIndexOf(QLatin1Char('.')), QStringLiteral("-notice"));

  auto services = droprate::window::WindowServices::Desktop();
  bool saved = true;
  services.showNotice = [&](QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, owner);
    box.show();
    saved = Save(box, noticePath) && saved;
  };
  droprate::window::TForm1 form(services);
  form.Edit2->setText(QStringLiteral("0.5"));
  form.Edit3->setText(QStringLiteral("金创药"));
  form.Edit8->setText(QStringLiteral("500"));
  form.Edit9->setText(QStringLiteral("活动礼券"));
  form.Edit4->setText(QStringLiteral("300"));
  form.Edit5->setText(QStringLiteral("冰霜战斧"));
  form.Edit7->setText(QStringLiteral("山贼头领.txt"));
  form.ListBox1->addItems(
      {QStringLiteral("冰霜巨人"), QStringLiteral("石像守卫"), QStringLiteral("山贼头领")});
  form.ListBox1->setCurrentRow(1);
  form.Edit1->setText(QStringLiteral("2"));
  form.show();
  if (argc == 3) {
    form.Edit6->setText(QString::fromLocal8Bit(argv[2]));
    form.Button1Click();
  } else {
    form.Edit6->setText(QStringLiteral("/srv/game/drops/"));
  }
  return Save(form, output) && saved ? 0 : 1;
}
