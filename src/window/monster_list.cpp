#include "window/monster_list.h"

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

std::vector<std::string> DeleteMonster(std::vector<std::string> list,
                                       std::optional<std::size_t> selected) {
  if (selected && *selected < list.size()) list.erase(list.begin() + static_cast<long>(*selected));
  return list;
}

}  // namespace droprate::window
