// Code-page conversion through the Win32 calls: code page 936 for GBK, 65001
// for UTF-8, and no best-fit substitutes for what a code page cannot hold.
#include <windows.h>

#include <stdexcept>

#include "droptable/codepage.h"

namespace droprate::droptable {

namespace {

// Matches the name with ASCII letters upper-cased, so "gbk" and "Cp936" both give 936. An unknown
// name throws, and because EncodeText and DecodeText call this first, they throw for it even when
// the text is empty.
UINT CodePageOf(std::string_view encoding) {
  std::string name(encoding);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name == "GBK" || name == "CP936") return 936;
  if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
  throw std::invalid_argument("unknown encoding: " + std::string(encoding));
}

// Gives nullopt when flags make the system refuse the bytes. Empty input returns early, because
// the call treats a length of zero as an error; otherwise the first call measures and the second
// fills.
std::optional<std::wstring> ToWide(std::string_view bytes, UINT codePage, DWORD flags) {
  if (bytes.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(codePage, flags, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        size);
  return wide;
}

std::optional<std::string> FromWide(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return std::string();
  // The system refuses a used-default pointer for UTF-8, so the two cases detect loss differently:
  // UTF-8 fails outright on a lone surrogate, while GBK reports through usedDefault that a
  // character had no code.
  BOOL usedDefault = FALSE;
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* defaultUsed = utf8 ? nullptr : &usedDefault;
  const int size =
      ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                            nullptr, defaultUsed);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                        size, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::optional<std::string> EncodeText(std::string_view utf8, std::string_view encoding) {
  const UINT codePage = CodePageOf(encoding);
  const auto wide = ToWide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!wide) return std::nullopt;
  // The conversion above still had to run, since it is what proves the input to be valid UTF-8.
  if (codePage == CP_UTF8) return std::string(utf8);
  return FromWide(*wide, codePage);
}

std::string DecodeText(std::string_view bytes, std::string_view encoding) {
  const UINT codePage = CodePageOf(encoding);
  if (const auto wide = ToWide(bytes, codePage, MB_ERR_INVALID_CHARS))
    return *FromWide(*wide, CP_UTF8);
  // Decoded a character at a time, so that each byte that does not decode
  // becomes U+FFFD and the rest still reads.
  std::string decoded;
  // A byte above 0x80 is tried together with its successor. If the pair at bytes 3 and 4 is
  // refused, byte 3 becomes U+FFFD and decoding resumes at byte 4, which may begin a good
  // character.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length =
        codePage == 936 && static_cast<unsigned char>(bytes[i]) > 0x80 && i + 1 < bytes.size() ? 2
                                                                                               : 1;
    const auto wide = ToWide(bytes.substr(i, length), codePage, MB_ERR_INVALID_CHARS);
    if (wide) {
      decoded += *FromWide(*wide, CP_UTF8);
      i += length;
    } else {
      decoded += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return decoded;
}

}  // namespace droprate::droptable
