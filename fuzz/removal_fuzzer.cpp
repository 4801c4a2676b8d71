// A removal never deletes a comment, a group header, or a line whose words
// after the denominator do not begin with the item's.
// The input is a line, a rate and an item, separated by NUL bytes.
#include <cstdint>
#include <cstdlib>

#include "droptable/entry_rules.h"
#include "droptable/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  if (first == std::string_view::npos) return 0;
  const std::size_t second = input.find('\0', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view line = input.substr(0, first);
  const std::string_view rate = input.substr(first + 1, second - first - 1);
  const std::string_view item = input.substr(second + 1);

  const auto typedRate = droprate::droptable::Rate::FromText(rate);
  if (!typedRate) return 0;
  if (!droprate::droptable::IsEntryToRemove(line, *typedRate,
                                            droprate::droptable::Item(std::string(item))))
    return 0;
  const auto entry = droprate::droptable::SplitEntry(line);
  if (!entry || droprate::droptable::IsComment(line) || droprate::droptable::IsGroupHeader(line) ||
      !droprate::droptable::BeginsWithWords(entry->rest, item) ||
      !droprate::droptable::IsDigits(entry->denominator))
    std::abort();
  return 0;
}
