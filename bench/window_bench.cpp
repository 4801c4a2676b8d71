// Times the window's global scaling over a drop folder, as a user pressing
// "开始调整" would run it, and counts how often the progress bar repaints:
//   QT_QPA_PLATFORM=offscreen window-bench DROP_DIR
// Prints "seconds=<wall time> repaints=<count>". Use a scratch copy of the folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

#include "window/qt/tform1.h"

namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DROP_DIR\n", argv[0]);
    return 1;
  }
  auto services = droprate::window::qt::WindowServices::Desktop();
  services.showNotice = [](QWidget*, const QString& text, const QString&) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  services.showError = [](QWidget*, const QString&, const QString& text) {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
  };
  droprate::window::qt::TForm1 form(services);
  form.show();
  QApplication::processEvents();
  form.Edit6->setText(QString::fromLocal8Bit(argv[1]));
  form.Edit1->setText(QStringLiteral("2"));

  PaintCounter counter;
  form.ProgressBar1->installEventFilter(&counter);
  QElapsedTimer timer;
  timer.start();
  form.Button1->click();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  std::printf("seconds=%.3f repaints=%d\n", seconds, counter.paints);
  return 0;
}
