#include <QApplication>

#include "window/qt/tform1.h"
#include "window/qt/window_services.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  droprate::window::qt::LoadChineseTranslation(
      application);  // without it, Qt's own texts stay English
  droprate::window::qt::TForm1 Form1;
  Form1.show();
  return application.exec();
}
