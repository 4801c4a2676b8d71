/*
 * Builds the part of a save's temporary name that comes before the random letters, and recognises
 * such a name by cutting it up from its end.
 */
#include "droptable/temporary_names.h"

namespace droprate::droptable {

std::string TemporaryNameStart(std::string_view name, std::string_view mark) {
  std::size_t kept = std::min(name.size(), kMaxNameInTemporary);
  // A cut inside a character would leave a name the system cannot spell.
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  std::string start = ".";
  start.append(name.substr(0, kept)).append(".").append(mark);
  return start;
}

bool IsTemporaryOf(std::string_view entry, std::string_view name, std::string_view mark) {
  // With an empty mark the tail is 1 + 0 + 6 + 4 = 11 bytes, so ".Deer.txt.abcdef.tmp", 20 bytes,
  // leaves 8 for "Deer.txt".
  const std::size_t tail = 1 + mark.size() + kTemporaryRandomLetters + kTemporarySuffix.size();
  if (!entry.starts_with('.') || !entry.ends_with(kTemporarySuffix) || entry.size() < 1 + 1 + tail)
    return false;
  const std::string_view start = entry.substr(1, entry.size() - 1 - tail);
  const std::string_view marked = entry.substr(entry.size() - tail, 1 + mark.size());
  // Only a prefix of name is asked for, since a long name was cut. The six letters themselves are
  // not examined.
  return name.starts_with(start) && marked[0] == '.' && marked.substr(1) == mark;
}

}  // namespace droprate::droptable
