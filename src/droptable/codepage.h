#pragma once
// Conversion between what people type and see (UTF-8) and the drop files'
// code page. Only the front ends call this, at their edge: the operations
// themselves work on the files' bytes.

#include <optional>
#include <string>
#include <string_view>

namespace droprate::droptable {

// The code page of the drop files on the servers we serve.
inline constexpr std::string_view kDropFileEncoding = "GBK";

// UTF-8 text in the given encoding; empty when the encoding cannot represent
// it (or it is not valid UTF-8). Throws std::invalid_argument for an unknown encoding.
std::optional<std::string> EncodeText(std::string_view utf8,
                                      std::string_view encoding = kDropFileEncoding);

// Bytes of the given encoding as UTF-8; each byte that does not decode becomes U+FFFD.
std::string DecodeText(std::string_view bytes, std::string_view encoding = kDropFileEncoding);

bool IsValidUtf8(std::string_view text);

// A file name or path, or any text from a file or a journal, for display:
// itself when it is valid UTF-8, otherwise decoded from the drop files' code
// page; its control characters but the tab shown as \xNN.
std::string DisplayName(std::string_view bytes);

}  // namespace droprate::droptable
