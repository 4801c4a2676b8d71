#include "droptable/entry_rules.h"

#include <cmath>

#include "droptable/text_rules.h"

namespace droprate::droptable {

namespace {

struct Rounded {
  std::int64_t value = 0;
  bool capped = false;
};

// Rounds half to even; a result above the largest denominator is that one.
// A negative one (no chance at all; the servers read none) is written as the
// product, as long as it fits a 64-bit integer.
std::optional<Rounded> RoundToDenominator(double value) {
  if (std::isnan(value)) return std::nullopt;
  const double rounded = std::nearbyint(value);
  if (rounded > static_cast<double>(kLargestDenominator)) return Rounded{kLargestDenominator, true};
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded < -kTwoTo63) return std::nullopt;
  return Rounded{static_cast<std::int64_t>(rounded), false};
}

}  // namespace

Scaled AppendScaledLine(std::string_view line, long double factor, std::string& out,
                        std::optional<ItemName> onlyItem) {
  // The servers skip comments; the operator's text in them stays as written.
  if (IsComment(line)) return Scaled::No;
  const auto entry = SplitEntry(line);
  if (!entry) return Scaled::No;
  if (onlyItem &&
      (!BeginsWithWords(entry->rest, onlyItem->bytes, onlyItem->encoding) || IsGroupHeader(line)))
    return Scaled::No;
  const auto denominator = ParseNumber(entry->denominator);
  if (!denominator) return Scaled::No;
  // The servers take only denominators above 0 (a negative one they read as
  // no chance at all, and it is scaled as any other): one below 1 would
  // become 1/1, a drop from every kill of an entry that never dropped.
  if (*denominator >= 0 && *denominator < 1) return Scaled::BelowOne;
  // The product is formed in extended precision and then kept as a double.
  const auto scaled = RoundToDenominator(static_cast<double>(*denominator * factor));
  if (!scaled) return Scaled::No;

  out.append(entry->prefix.empty() ? std::string_view("1") : entry->prefix);
  out.push_back('/');
  if (scaled->value == 0)
    out.push_back('1');
  else
    out.append(FormatDenominator(scaled->value));
  out.push_back(' ');
  out.append(entry->rest);
  return scaled->capped ? Scaled::Capped : Scaled::Yes;
}

bool HasItemName(std::string_view line, ItemName item) {
  const auto entry = SplitEntry(line);
  return entry && BeginsWithWords(entry->rest, item.bytes, item.encoding) && !IsGroupHeader(line);
}

bool HasItemName(std::string_view line, const Item& item, FileEncoding encoding) {
  return HasItemName(line, ItemName{item.name(encoding), encoding});
}

bool IsEntryToRemove(std::string_view line, const Rate& rate, ItemName item) {
  if (IsComment(line) || !HasItemName(line, item)) return false;
  const std::string_view denominator = SplitEntry(line)->denominator;
  return IsDigits(denominator) && SameWholeNumber(denominator, rate.number());
}

bool IsEntryToRemove(std::string_view line, const Rate& rate, const Item& item,
                     FileEncoding encoding) {
  return IsEntryToRemove(line, rate, ItemName{item.name(encoding), encoding});
}

}  // namespace droprate::droptable
