/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, once to measure and once to fill
 * a string of that size. Empty text returns before any call, because the system reports a zero
 * length as an error.
 */
#include "droptable/platform/win32/utf16.h"

#include <windows.h>

namespace droprate::droptable::win32 {

namespace {

// UTF-8 to UTF-16 with the system's call; empty when flags refuse the text.
std::wstring Convert(std::string_view utf8, DWORD flags) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        size);
  return wide;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  std::wstring wide = Convert(utf8, MB_ERR_INVALID_CHARS);
  // The input was not empty, so an empty result can only mean that the strict flag refused it.
  return wide.empty() ? L"?" : wide;
}

std::wstring WidenForDisplay(std::string_view utf8) {
  if (utf8.empty()) return {};
  return Convert(utf8, 0);
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  // With flags of 0 the call substitutes for a lone surrogate instead of failing.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace droprate::droptable::win32
