#pragma once
// Text inside the program is UTF-8; the wide Win32 calls take UTF-16.

#include <string>
#include <string_view>

namespace droprate::droptable::win32 {

// Text that is not UTF-8 gives "?", which names no file.
std::wstring Widen(std::string_view utf8);
// For text shown to a person: each byte that is not UTF-8 becomes U+FFFD.
std::wstring WidenForDisplay(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace droprate::droptable::win32
