#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "droptable/deleting_later.h"
#include "droptable/platform/win32/utf16.h"
#include "droptable/system_file_system.h"
#include "window/win32/tform1.h"

namespace {

// Started again by itself to delete what a command set aside: the deleting
// is done and the program ends without a window.
bool DeletedSetAside() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return false;
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(droprate::droptable::win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return droprate::droptable::RunStartedDeleteSetAside(droprate::droptable::SystemFileSystem(),
                                                       arguments);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  if (DeletedSetAside()) return 0;
  droprate::window::win32::TForm1 Form1(instance);
  return Form1.Run(showCommand);
}
