// A removal never deletes a comment, a group header, or a line whose words
// after the denominator do not begin with the item's; and in GBK, where a
// character's second byte may be a letter's code, it never matches a name
// that differs in a byte other than an ASCII letter's case.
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
  using droprate::droptable::FileEncoding;
  for (const FileEncoding encoding : {FileEncoding::Gbk, FileEncoding::Utf8}) {
    if (!droprate::droptable::IsEntryToRemove(
            line, *typedRate, droprate::droptable::Item(std::string(item)), encoding))
      continue;
    const auto entry = droprate::droptable::SplitEntry(line);
    if (!entry || droprate::droptable::IsComment(line) ||
        droprate::droptable::IsGroupHeader(line) ||
        !droprate::droptable::BeginsWithWords(entry->rest, item, encoding) ||
        !droprate::droptable::IsDigits(entry->denominator))
      std::abort();
    // Folding letters is all a match may ignore: the same bytes with every
    // ASCII letter in upper case (the item's trimmed words against the rest's).
    const auto upper = [](std::string_view text) {
      std::string out(droprate::droptable::Trim(text));
      for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      return out;
    };
    if (!droprate::droptable::BeginsWithWords(upper(entry->rest), upper(item), encoding))
      std::abort();
  }
  return 0;
}
