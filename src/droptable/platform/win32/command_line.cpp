/*
 * Wraps one argument in quotes for a Windows command line, holding back each run of backslashes
 * until the next character shows whether they must be doubled.
 */
#include "droptable/platform/win32/command_line.h"

namespace droprate::droptable::win32 {

std::wstring QuotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote gives 1 * 2 + 1 = 3: two for the backslash, one to escape the
    // quote.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace droprate::droptable::win32
