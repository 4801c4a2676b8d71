#include <QApplication>

#include "droptable/deleting_later.h"
#include "droptable/system_file_system.h"
#include "window/qt/tform1.h"
#include "window/qt/window_services.h"

int main(int argc, char** argv) {
  // Started again by itself to delete what a command set aside: no window.
  if (argc >= 2 && droprate::droptable::RunStartedDeleteSetAside(
                       droprate::droptable::SystemFileSystem(), {argv + 1, argv + argc}))
    return 0;
  QApplication application(argc, argv);
  droprate::window::qt::LoadChineseTranslation(
      application);  // without it, Qt's own texts stay English
  droprate::window::qt::TForm1 Form1;
  Form1.show();
  return application.exec();
}
