#include <QApplication>

#include "window/tform1.h"
#include "window/window_services.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  droprate::window::LoadChineseTranslation(application);  // without it, Qt's own texts stay English
  droprate::window::TForm1 Form1;
  Form1.show();
  return application.exec();
}
