#pragma once
// The names of the temporary files the file system writes before moving them
// into place, known here only: a save beside the file it replaces is
//   "." + the start of the file's name + "." + mark + six random letters + ".tmp"
// (the mark empty unless the journal set one, file_system.h MarkTemporaries),
// so that recovery can tell what a killed save left from anything else.

#include <cstddef>
#include <string>
#include <string_view>

namespace droprate::droptable {

// Keeps a temporary name within the file systems' name limits.
inline constexpr std::size_t kMaxNameInTemporary = 200;
inline constexpr std::size_t kTemporaryRandomLetters = 6;
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// What comes before the random letters in the name of a save's temporary
// file for the file called name: the name cut to kMaxNameInTemporary bytes,
// never inside a UTF-8 character.
std::string TemporaryNameStart(std::string_view name, std::string_view mark);

// Whether entry is the name of a temporary file a save of the file called
// name made while mark was set.
[[nodiscard]] bool IsTemporaryOf(std::string_view entry, std::string_view name,
                                 std::string_view mark);

}  // namespace droprate::droptable
