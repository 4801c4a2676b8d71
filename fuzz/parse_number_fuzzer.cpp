// Numbers parse the same with spaces around them; whole numbers parse exactly.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "droptable/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto value = droprate::droptable::ParseNumber(text);
  if (value && (std::isnan(*value) || std::isinf(*value))) std::abort();
  // Two empty results count as equal here, so text that is no number must stay refused with spaces
  // added.
  if (droprate::droptable::ParseNumber(" " + text + " ") != value) std::abort();
  // Eighteen digits fit a long long, so std::stoll cannot overflow here; nineteen might.
  if (droprate::droptable::IsDigits(text) && size <= 18 && (!value || *value != std::stoll(text)))
    std::abort();
  return 0;
}
