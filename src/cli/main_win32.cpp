// droprate-cli on Windows: the arguments are read as Unicode and handed on in
// UTF-8, and the console shows UTF-8, so Chinese reads right in cmd.exe and
// PowerShell.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

std::string Utf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8(argv[i]));
  for (std::string& argument : arguments) {
    // Windows' own way of asking for help; no folder is named "/?".
    if (argument == "/?") argument = "--help";
    // "D:\drops\" arrives as D:\drops" by the rule that a backslash before a
    // quote makes it part of the argument; no Windows name holds a quote.
    if (argument.size() > 1 && argument.back() == '"' && argument.front() != '-')
      argument.pop_back();
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const bool terminal = ::_isatty(::_fileno(stderr)) != 0;
  return droprate::cli::Run(argc, pointers.data(), std::cout, std::cerr, terminal);
}
