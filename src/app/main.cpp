#include <QApplication>

#include "window/tform1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  droprate::window::TForm1 Form1;
  Form1.show();
  return application.exec();
}
