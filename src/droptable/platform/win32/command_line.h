#pragma once
// Windows hands a program one command line; each argument is put in it so
// that the program's runtime splits it back out as it was.

#include <string>

namespace droprate::droptable::win32 {

// The argument quoted, with the backslashes before a quote (and before the
// closing quote) doubled.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace droprate::droptable::win32
