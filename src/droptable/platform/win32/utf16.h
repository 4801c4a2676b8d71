#pragma once
// Text inside the program is UTF-8; the wide Win32 calls take UTF-16.

#include <string>
#include <string_view>

namespace droprate::droptable::win32 {

// Text that is not UTF-8 gives "?", which names no file.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace droprate::droptable::win32
