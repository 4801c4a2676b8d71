#include "window/monster_list.h"

#include <algorithm>
#include <variant>

#include "droptable/command.h"
#include "texts/texts.h"

namespace droprate::window {

ListChange AddMonster(std::vector<std::string> list, const std::string& typed) {
  auto name = droptable::ListedMonsterName(typed);
  if (const auto* refusal = std::get_if<droptable::Refusal>(&name))
    return {std::move(list), std::string(texts::RefusalNotice(*refusal))};
  list.push_back(std::move(std::get<std::string>(name)));
  return {std::move(list), std::nullopt};
}

bool IsKnownMonster(const std::vector<std::string>& names, const std::string& typed,
                    bool ignoreCase) {
  const auto name = droptable::ListedMonsterName(typed);
  if (!std::holds_alternative<std::string>(name)) return false;
  const std::string& wanted = std::get<std::string>(name);
  // Chinese has no letter case: ASCII letters are what a system may fold.
  const auto same = [&](const std::string& known) {
    if (!ignoreCase) return known == wanted;
    return std::equal(known.begin(), known.end(), wanted.begin(), wanted.end(), [](char a, char b) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      };
      return lower(a) == lower(b);
    });
  };
  return std::any_of(names.begin(), names.end(), same);
}

std::vector<std::string> DeleteMonster(std::vector<std::string> list,
                                       std::optional<std::size_t> selected) {
  if (selected && *selected < list.size()) list.erase(list.begin() + static_cast<long>(*selected));
  return list;
}

}  // namespace droprate::window
