#include "droptable/entry_rules.h"

#include <cmath>
#include <cstdint>

#include "droptable/text_rules.h"

namespace droptable {

namespace {

// Rounds half to even and checks the result fits a signed 64-bit integer.
std::optional<std::int64_t> RoundToDenominator(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded < -kTwoTo63 || rounded >= kTwoTo63) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

bool AppendScaledLine(std::string_view line, long double factor, std::string& out,
                      std::optional<std::string_view> onlyItem) {
  const auto entry = SplitEntry(line);
  if (!entry || (onlyItem && ItemNameOf(*entry) != *onlyItem)) return false;
  const auto denominator = ParseNumber(Trim(entry->denominator));
  if (!denominator) return false;
  // The product is formed in extended precision and then kept as a double.
  const auto scaled = RoundToDenominator(static_cast<double>(*denominator * factor));
  if (!scaled) return false;

  out.append(entry->prefix.empty() ? std::string_view("1") : entry->prefix);
  out.push_back('/');
  if (*scaled == 0)
    out.push_back('1');
  else
    out.append(FormatDenominator(*scaled));
  out.push_back(' ');
  out.append(entry->rest);
  return true;
}

std::optional<std::string> ScaleLine(std::string_view line, long double factor) {
  std::string out;
  if (!AppendScaledLine(line, factor, out)) return std::nullopt;
  return out;
}

bool HasItemName(std::string_view line, const Item& item) {
  const auto entry = SplitEntry(line);
  return entry && ItemNameOf(*entry) == item.name();
}

bool IsEntryToRemove(std::string_view line, const Rate& rate, const Item& item) {
  if (IsComment(line)) return false;
  const auto entry = SplitEntry(line);
  if (!entry || ItemNameOf(*entry) != item.name()) return false;
  const std::string_view denominator = Trim(entry->denominator);
  return IsDigits(denominator) && SameWholeNumber(denominator, rate.number());
}

}  // namespace droptable
