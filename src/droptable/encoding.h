#pragma once
// Which encoding a drop file is in, found from its own bytes. Real folders
// hold GBK files, UTF-8 files with and without a byte-order mark, and both
// side by side, so every file is judged on its own:
//   a UTF-8 byte-order mark                          -> UTF-8
//   non-comment lines valid UTF-8 with a CJK char    -> UTF-8
//   any other non-ASCII byte outside comments        -> GBK
//   nothing but ASCII outside comments               -> undecided
// An undecided file takes the encoding of most of the folder's decided files
// (the edit loop asks for that only when it matters).

#include <optional>
#include <string>
#include <string_view>

namespace droprate::droptable {

enum class FileEncoding { Gbk, Utf8 };

// The name the code-page conversion knows it by: "GBK" or "UTF-8".
std::string_view EncodingName(FileEncoding encoding);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the byte-order mark the bytes start with: 3 or 0.
std::size_t BomLength(std::string_view bytes);

// What the bytes say. With complete false they are only the head of a file:
// an undecided answer then means "read more", and a sequence cut at the end
// is not held against UTF-8.
std::optional<FileEncoding> DetectEncoding(std::string_view bytes, bool complete = true);

// True when every byte is ASCII.
bool IsAscii(std::string_view text);

// Lines for a person to read: decoded from the file's encoding into UTF-8,
// every byte that does not decode, and every control character but the tab
// (an escape sequence would drive a terminal), shown as \xNN. Many lines at
// once, each ended by LF, come out as each would on its own, and faster.
std::string DecodeForDisplay(std::string_view bytes, FileEncoding encoding);

// Text for a person to read with its control characters shown as \xNN: all
// of them but the tab, and with keepLineBreaks the LF.
std::string EscapeControls(std::string text, bool keepLineBreaks = false);

}  // namespace droprate::droptable
