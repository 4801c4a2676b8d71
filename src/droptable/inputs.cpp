#include "droptable/inputs.h"

#include "droptable/text_rules.h"

namespace droptable {

std::optional<Factor> Factor::FromText(std::string_view text) {
  constexpr long double kTwoTo63 = 9223372036854775808.0L;
  const auto value = ParseNumber(Trim(text));
  if (!value || !(*value >= 0) || *value >= kTwoTo63) return std::nullopt;
  return Factor(*value);
}

std::optional<Rate> Rate::FromText(std::string_view text) {
  if (!IsDigits(text)) return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return std::nullopt;
  return Rate(std::string(text), first);
}

std::string_view Item::name() const { return Trim(typed_); }

}  // namespace droptable
