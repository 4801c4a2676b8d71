/*
 * Works out what typing or deleting a name does to a list of monster names, in functions that keep
 * no state: the list comes in by value and goes back in the result. Adding and hinting both turn
 * the typed text into a name through ListedMonsterName and search with RowOf, so they agree on
 * what counts as listed. A selection past the end deletes nothing.
 */
#include "window/monster_list.h"

#include <algorithm>
#include <variant>

#include "droptable/command.h"
#include "droptable/text_rules.h"
#include "texts/texts.h"

namespace droprate::window {

namespace {

// Chinese has no letter case: ASCII letters are what a system may fold.
bool SameName(const std::string& a, const std::string& b, bool ignoreCase) {
  return ignoreCase ? droptable::SameNameFolded(a, b, droptable::FileEncoding::Utf8) : a == b;
}

std::optional<std::size_t> RowOf(const std::vector<std::string>& list, const std::string& name,
                                 bool ignoreCase) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const std::string& listed) {
    return SameName(listed, name, ignoreCase);
  });
  if (found == list.end()) return std::nullopt;
  return static_cast<std::size_t>(found - list.begin());
}

}  // namespace

ListChange AddMonster(std::vector<std::string> list, const std::string& typed, bool ignoreCase) {
  auto name = droptable::ListedMonsterName(typed, ignoreCase);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&name))
    return {std::move(list), std::string(texts::RefusalNotice(*refusal)), std::nullopt, {}};
  std::string& listed = std::get<std::string>(name);
  // A second listing would give the monster the entry once anyway.
  if (const auto row = RowOf(list, listed, ignoreCase)) {
    // Copied before the list is moved: the braces below are evaluated left to right, so list[*row]
    // there would read a list already moved from.
    std::string already = list[*row];
    return {std::move(list), std::nullopt, row, std::move(already)};
  }
  list.push_back(listed);
  return {std::move(list), std::nullopt, std::nullopt, std::move(listed)};
}

MonsterHint HintForTypedMonster(const std::optional<std::vector<std::string>>& names,
                                const std::vector<std::string>& list, const std::string& typed,
                                bool ignoreCase) {
  const auto name = droptable::ListedMonsterName(typed, ignoreCase);
  if (!std::holds_alternative<std::string>(name)) return {};
  const std::string& wanted = std::get<std::string>(name);
  // Without names the folder is unknown, so no name is called missing. A missing file outranks
  // "already listed".
  if (names && std::none_of(names->begin(), names->end(), [&](const std::string& known) {
        return SameName(known, wanted, ignoreCase);
      }))
    return {texts::NoSuchMonsterHint(wanted), true};
  if (RowOf(list, wanted, ignoreCase)) return {std::string(texts::kAlreadyListed), false};
  return {};
}

ListAfterDelete DeleteMonster(std::vector<std::string> list, std::optional<std::size_t> selected) {
  if (!selected || *selected >= list.size()) return {std::move(list), std::nullopt};
  list.erase(list.begin() + static_cast<long>(*selected));
  if (list.empty()) return {std::move(list), std::nullopt};
  // The list is not empty here, so size() - 1 cannot wrap. Deleting row 2 of 3 gives min(2, 1) =
  // 1; deleting row 0 gives 0.
  const std::size_t next = std::min(*selected, list.size() - 1);
  return {std::move(list), next};
}

}  // namespace droprate::window
