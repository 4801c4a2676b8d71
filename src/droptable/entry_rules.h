#pragma once
// What the bulk edits do to a single line: scale its denominator, and decide
// whether it belongs to an item or is an entry to remove. Lines go in and out
// as raw bytes, in their file's encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "droptable/inputs.h"

namespace droprate::droptable {

// The largest denominator the servers can read: they hold it in a signed
// 32-bit integer and read a larger one as 1, a drop every time.
inline constexpr std::int64_t kLargestDenominator = 2'147'483'647;

enum class Scaled {
  No,        // a comment, not an entry, its denominator does not parse, or not the item's
  BelowOne,  // a denominator from 0 up to 1 ("1/0", "1/0.4"): no chance the servers use
  Yes,       // appended in the normal form
  Capped,    // appended, with a product above kLargestDenominator written as it
};

// An item's trimmed name in the bytes of one encoding, and that encoding,
// which says how its characters are walked when letters are compared.
struct ItemName {
  std::string_view bytes;
  FileEncoding encoding = FileEncoding::Gbk;
};

// Appends the line with its denominator multiplied by factor, in the normal
// form prefix + "/" + denominator + " " + rest; appends nothing unless it
// says Yes or Capped. A comment is never scaled, nor a denominator the
// servers skip (below 1 and not negative). With onlyItem (in the line's
// encoding), only an entry of that item is scaled, never a group header.
Scaled AppendScaledLine(std::string_view line, long double factor, std::string& out,
                        std::optional<ItemName> onlyItem = std::nullopt);

// True when the line is an entry, not a group header, whose words after the
// denominator begin with the item's words (text_rules.h: letters in either
// case). A comment is matched as it is: the callers that skip comments say so.
bool HasItemName(std::string_view line, ItemName item);
bool HasItemName(std::string_view line, const Item& item, FileEncoding encoding);

// True when the line is an entry, not a comment, of the item with a
// whole-number denominator equal to the rate ("1/0100" matches 100).
bool IsEntryToRemove(std::string_view line, const Rate& rate, ItemName item);
bool IsEntryToRemove(std::string_view line, const Rate& rate, const Item& item,
                     FileEncoding encoding);

}  // namespace droprate::droptable
