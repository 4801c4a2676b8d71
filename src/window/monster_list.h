#pragma once
// The monster list's rules: what a typed name adds, the hint below the list
// about the name typed, and deleting and clearing. Names are compared as the
// system's file names are: letter case aside where it ignores it.

#include <optional>
#include <string>
#include <vector>

namespace droprate::window {

struct ListChange {
  std::vector<std::string> list;      // the list afterwards
  std::optional<std::string> notice;  // a refusal to show; the list is then unchanged
  // The name was listed already, at this row: the list is unchanged.
  std::optional<std::size_t> listedAt;
  std::string name;  // the name as listed
};

// Adds a typed name (trimmed, cut before ".txt") unless the list holds it
// already; a blank name or one holding a path separator is refused with its
// notice.
ListChange AddMonster(std::vector<std::string> list, const std::string& typed, bool ignoreCase);
// What the line below the list says about a typed name (read as AddMonster
// reads it): that it has no drop file among names, the folder's monsters
// (none when the folder could not be read), or that the list holds it;
// empty for a blank name or one with nothing to say.
struct MonsterHint {
  std::string text;
  bool unknown = false;  // no drop file: the name is drawn in red too
};
MonsterHint HintForTypedMonster(const std::optional<std::vector<std::string>>& names,
                                const std::vector<std::string>& list, const std::string& typed,
                                bool ignoreCase);
// Deletes the selected entry; nothing without a selection. The row to
// select afterwards: the one that took its place, or the new last one.
struct ListAfterDelete {
  std::vector<std::string> list;
  std::optional<std::size_t> selected;
};
ListAfterDelete DeleteMonster(std::vector<std::string> list, std::optional<std::size_t> selected);

}  // namespace droprate::window
