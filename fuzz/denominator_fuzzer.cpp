// The denominator is the text after the first "/", blanks after it skipped,
// up to the next blank (a tab as much as a space); the prefix and the rest
// are what stands around it.
#include <cstdint>
#include <cstdlib>

#include "droptable/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using droprate::droptable::IsBlank;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto entry = droprate::droptable::SplitEntry(line);
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) {
    if (entry) std::abort();
    return 0;
  }
  std::size_t start = slash + 1;
  while (start < size && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < size && !IsBlank(line[end])) ++end;
  const bool isEntry = end > start && end < size;
  if (isEntry != entry.has_value()) std::abort();
  if (!entry) return 0;

  std::size_t first = 0;
  while (IsBlank(line[first])) ++first;
  if (entry->denominator != line.substr(start, end - start) ||
      entry->prefix != line.substr(first, slash - first) ||
      entry->rest != droprate::droptable::Trim(line.substr(end)))
    std::abort();
  return 0;
}
