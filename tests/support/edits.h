#pragma once
// Typed inputs for tests, from text known to be valid.

#include <optional>
#include <string>
#include <vector>

#include "droptable/edits.h"
#include "droptable/targets.h"

namespace droprate::testing_support {

inline droptable::ScaleRates Scale(const char* factor,
                                   std::optional<std::string> item = std::nullopt) {
  return {*droptable::Factor::FromText(factor),
          item ? std::optional(droptable::Item(*item)) : std::nullopt};
}
inline droptable::AddEntry Add(const char* rate, const char* item) {
  return {*droptable::Rate::FromText(rate), droptable::Item(item)};
}
inline droptable::RemoveEntries Remove(const char* rate, const char* item) {
  return {*droptable::Rate::FromText(rate), droptable::Item(item)};
}
// Monsters listed under the names their files have.
inline std::vector<droptable::MonsterName> Monsters(const std::vector<std::string>& names) {
  std::vector<droptable::MonsterName> monsters;
  for (const auto& name : names) monsters.push_back({name, {name}});
  return monsters;
}

// The edit's loop over every drop file of the folder, without the journal:
// for tests of what the edit itself does to the files.
inline droptable::OperationSummary RunOnEvery(const droptable::DropDirectory& directory,
                                              const droptable::Edit& edit,
                                              droptable::FileSystem& fs,
                                              const droptable::RunOptions& options = {}) {
  return droptable::RunEdit(directory, droptable::Targets::EveryDropFile(directory, fs), edit, fs,
                            options);
}

}  // namespace droprate::testing_support
