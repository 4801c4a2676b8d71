// Saves a picture of the main window, as it looks with a few fields filled
// in, so that a person can look at it without a display:
//   QT_QPA_PLATFORM=offscreen window-picture docs/window.png
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <cstdio>

#include "window/tform1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 1;
  }
  droprate::window::TForm1 form;
  form.Edit6->setText(QStringLiteral("/srv/game/drops/"));
  form.Edit1->setText(QStringLiteral("2"));
  form.ProgressBar1->setValue(100);
  form.Edit2->setText(QStringLiteral("0.5"));
  form.Edit3->setText(QStringLiteral("金创药"));
  form.Edit8->setText(QStringLiteral("500"));
  form.Edit9->setText(QStringLiteral("活动礼券"));
  form.Edit4->setText(QStringLiteral("300"));
  form.Edit5->setText(QStringLiteral("冰霜战斧"));
  form.Edit7->setText(QStringLiteral("山贼头领.txt"));
  form.ListBox1->addItems({QStringLiteral("冰霜巨人"), QStringLiteral("石像守卫"), QStringLiteral("山贼头领")});
  form.ListBox1->setCurrentRow(1);
  form.show();
  QApplication::processEvents();
  if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
