#include <windows.h>

#include "window/win32/tform1.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  droprate::window::win32::TForm1 Form1(instance);
  return Form1.Run(showCommand);
}
