// This program started again, detached, on Windows.
#include <windows.h>

#include "droptable/deleting_later.h"
#include "droptable/platform/win32/command_line.h"
#include "droptable/platform/win32/utf16.h"

namespace droprate::droptable {

namespace {

// Without a console and inheriting no handle: no console or pipe waits for
// it. Its handles are closed at once: nothing waits for it either.
bool StartWithoutConsole(const std::wstring& path, const std::vector<std::string>& arguments) {
  std::wstring commandLine = win32::QuotedArgument(path);
  for (const std::string& argument : arguments)
    commandLine += L" " + win32::QuotedArgument(win32::Widen(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // none: its output goes nowhere
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return StartWithoutConsole(win32::Widen(program), arguments);
}

bool StartThisProgramDetached(const std::vector<std::string>& arguments) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return false;
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return StartWithoutConsole(self, arguments);
}

void LetTheStarterGo() {}

}  // namespace droprate::droptable
