#pragma once
// What the bulk edits do to a single line: scale its denominator, and decide
// whether it belongs to an item or is an entry to remove. Lines go in and out
// as raw bytes.

#include <optional>
#include <string>
#include <string_view>

#include "droptable/inputs.h"

namespace droptable {

// Appends the line with its denominator multiplied by factor, in the normal
// form prefix + "/" + denominator + " " + rest, and returns true; returns
// false and appends nothing when the line is not an entry whose denominator
// parses, or when the rounded product does not fit a 64-bit integer. With
// onlyItem (an item's trimmed name), only an entry of that item is scaled.
bool AppendScaledLine(std::string_view line, long double factor, std::string& out,
                      std::optional<std::string_view> onlyItem = std::nullopt);

std::optional<std::string> ScaleLine(std::string_view line, long double factor);

// True when the line is an entry whose item name is the item's name.
bool HasItemName(std::string_view line, const Item& item);

// True when the line is an entry, not a comment, of the item with a
// whole-number denominator equal to the rate ("1/0100" matches 100).
bool IsEntryToRemove(std::string_view line, const Rate& rate, const Item& item);

}  // namespace droptable
