// Runs a command line in this program's console and records the console's
// output code page before and after it: console-probe RESULT-FILE COMMAND-LINE
// RESULT-FILE gets "before <code page> after <code page>".
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: console-probe RESULT-FILE COMMAND-LINE\n");
    return 2;
  }
  const UINT before = ::GetConsoleOutputCP();
  std::wstring commandLine = argv[2];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "console-probe: cannot start the command (%lu)\n", ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const UINT after = ::GetConsoleOutputCP();
  FILE* result = ::_wfopen(argv[1], L"w");
  if (result == nullptr) return 2;
  std::fprintf(result, "before %u after %u\n", before, after);
  return std::fclose(result) == 0 ? 0 : 2;
}
