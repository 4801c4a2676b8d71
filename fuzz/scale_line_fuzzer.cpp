// Scaling by 1 leaves an entry with a whole-number denominator as it was,
// apart from the normal form, and writes one above what the servers read as
// the largest they do; no scaled line ever holds a line break; a comment, or
// a denominator the servers skip (below 1, not negative), is never scaled.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "droptable/entry_rules.h"
#include "droptable/text_rules.h"
#include "support/lines.h"

namespace {

std::string NormalWholeNumber(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "1" : std::string(digits.substr(first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr long double kFactors[] = {1, 2, 0.5L, 0.001L, 3, 1e6L};
  const long double factor = kFactors[data[0] % std::size(kFactors)];
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });

  const auto scaled = droprate::testing_support::ScaleLine(line, factor);
  if (scaled && scaled->find_first_of("\r\n") != std::string::npos) std::abort();
  const auto entry = droprate::droptable::SplitEntry(line);
  if (scaled) {
    if (droprate::droptable::IsComment(line)) std::abort();
    const auto denominator = droprate::droptable::ParseNumber(entry->denominator);
    if (!denominator || (*denominator >= 0 && *denominator < 1)) std::abort();
  }
  if (factor != 1) return 0;
  if (!entry) {
    if (scaled) std::abort();
    return 0;
  }
  const std::string_view digits = entry->denominator;
  if (!droprate::droptable::IsDigits(digits) || digits.size() > 4000) return 0;
  if (droprate::droptable::IsComment(line) || digits.find_first_not_of('0') == std::string::npos) {
    if (scaled) std::abort();
    return 0;
  }
  std::string whole = NormalWholeNumber(digits);
  if (whole.size() > 10 || (whole.size() == 10 && whole > "2147483647")) whole = "2147483647";
  const std::string expected = std::string(entry->prefix.empty() ? "1" : entry->prefix) + "/" +
                               whole + " " + std::string(entry->rest);
  if (!scaled || *scaled != expected) std::abort();
  return 0;
}
