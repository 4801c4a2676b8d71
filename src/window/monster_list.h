#pragma once
// The monster list's rules: what a typed name adds, and deleting and clearing.

#include <optional>
#include <string>
#include <vector>

namespace droprate::window {

struct ListChange {
  std::vector<std::string> list;      // the list afterwards
  std::optional<std::string> notice;  // a refusal to show; the list is then unchanged
};

// Adds a typed name (trimmed, cut before ".txt"); a blank name or one holding
// a path separator is refused with its notice.
ListChange AddMonster(std::vector<std::string> list, const std::string& typed);
// Whether a typed name (read as AddMonster reads it) has a drop file among
// names, the folder's monsters; letter case aside where the system's file
// names ignore it.
bool IsKnownMonster(const std::vector<std::string>& names, const std::string& typed,
                    bool ignoreCase);
// Deletes the selected entry; nothing without a selection.
std::vector<std::string> DeleteMonster(std::vector<std::string> list,
                                       std::optional<std::size_t> selected);

}  // namespace droprate::window
