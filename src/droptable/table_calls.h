#pragma once
// Shared tables a drop file calls, read as the server reads them:
//   a drop file's line "#CALL [\folder\table.txt] @label"
//     -> ReadCall: the table's path under the server's QuestDiary folder,
//        split into its names, and the label, in the calling file's encoding
//   the table file's bytes
//     -> FindSection: the lines of "[@label]" between its "{" line and the
//        matching "}" line, which the server reads as the monster's own.
// Byte rules only: nothing here opens a file or decodes text. Lines are
// looked at character by character in their file's encoding, since "[",
// "]", "@" and "\" are all valid GBK trail bytes.

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "droptable/encoding.h"

namespace droprate::droptable {

// Whether the line, after blanks, begins with "#CALL" (letters in any case).
bool IsCallLine(std::string_view line);

struct TableCall {
  std::vector<std::string_view> path;  // the names, QuestDiary's own first
  std::string_view label;              // without its "@"
};

enum class CallRefusal {
  Unreadable,    // no "[...]" path, or no "@label" after it
  LeavesFolder,  // a ".." name, a drive, or a path from the root of a share
};

// Reads a #CALL line. "\" and "/" both separate names; a leading one is
// the QuestDiary folder itself, as the servers read it.
std::variant<TableCall, CallRefusal> ReadCall(std::string_view line, FileEncoding encoding);

// The section's lines: from the byte after the "{" line's end to the start
// of the matching "}" line.
struct Section {
  std::size_t begin = 0;
  std::size_t end = 0;
};

enum class SectionProblem {
  Missing,   // no "[@label]" line, or no "{" line right after it
  Unclosed,  // no matching "}" before the next "[@...]" line or the end
};

// Finds the section "[@label]" of a table (label in the table's encoding,
// compared with letters in any case); blanks around the brackets and the
// braces are allowed, and blank lines and comments may stand between the
// label's line and its "{". Braces inside nest.
std::variant<Section, SectionProblem> FindSection(std::string_view table, std::string_view label,
                                                  FileEncoding encoding);

}  // namespace droprate::droptable
