// Times the window's global scaling over a drop folder, as a user pressing
// "开始调整" would run it, and counts how often the progress bar repaints;
// then, with 先预览再修改 checked, the preview of the same scaling: the dry
// run until the preview is asked for, and the preview window's opening (the
// goal: a moment after the dry run):
//   QT_QPA_PLATFORM=offscreen window-bench DROP_DIR
// Prints "seconds=<wall time> repaints=<count> preview_dry=<s> preview_open=<s>".
// Use a scratch copy of the folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

#include "window/qt/preview_dialog.h"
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
  services.showWarning = [](QWidget*, const QString& text, const QString&) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  services.askEncoding = [](QWidget*, const QString&) {
    return std::optional<droprate::droptable::FileEncoding>();
  };
  services.showError = [](QWidget*, const QString&, const QString& text) {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
  };
  QElapsedTimer timer;
  double previewDry = 0, previewOpen = 0;
  services.showPreview = [&](QWidget* owner, const droprate::window::CommandPreview& preview) {
    previewDry = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    QElapsedTimer opening;
    opening.start();
    droprate::window::qt::PreviewDialog dialog(preview, owner);
    dialog.show();
    QApplication::processEvents();
    previewOpen = static_cast<double>(opening.nsecsElapsed()) / 1e9;
    return false;
  };
  droprate::window::qt::TForm1 form(services);
  form.show();
  QApplication::processEvents();
  form.Edit6->setText(QString::fromLocal8Bit(argv[1]));
  form.Edit1->setText(QStringLiteral("2"));

  PaintCounter counter;
  form.ProgressBar1->installEventFilter(&counter);
  timer.start();
  form.Button1->click();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  form.N5->setChecked(true);
  timer.restart();
  form.Button1->click();
  std::printf("seconds=%.3f repaints=%d preview_dry=%.3f preview_open=%.3f\n", seconds,
              counter.paints, previewDry, previewOpen);
  return 0;
}
