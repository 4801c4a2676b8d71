/*
 * Turns typed text into the values the bulk edits work with; a refusal is a bare nullopt, with no
 * reason given.
 */
#include "droptable/inputs.h"

#include "droptable/codepage.h"
#include "droptable/text_rules.h"

namespace droprate::droptable {

std::optional<Factor> Factor::FromText(std::string_view text) {
  constexpr long double kTwoTo63 = 9223372036854775808.0L;
  const auto value = ParseNumber(Trim(text));
  // Written as !(x > 0) so that NaN, which fails every such comparison, is refused too.
  if (!value || !(*value > 0) || *value >= kTwoTo63) return std::nullopt;
  return Factor(*value);
}

std::optional<Rate> Rate::FromText(std::string_view text) {
  if (!IsDigits(text)) return std::nullopt;
  // "0100" gives 1, so number() starts at "100"; "000" gives npos and is refused.
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return std::nullopt;
  return Rate(std::string(text), first);
}

std::optional<Item> Item::FromTyped(std::string_view utf8, std::optional<FileEncoding> only) {
  Item item;
  // ASCII is the same bytes in both, whichever one was asked for.
  const bool ascii = droptable::IsAscii(utf8);
  for (const FileEncoding encoding : {FileEncoding::Gbk, FileEncoding::Utf8})
    if (!only || *only == encoding || ascii)
      item.bytes_[Index(encoding)] = EncodeText(utf8, EncodingName(encoding));
  if (!item.bytes_[0] && !item.bytes_[1]) return std::nullopt;
  return item;
}

// Points into this item's own bytes, so it must not outlive them; the encoding must be one for
// which HeldBy is true.
std::string_view Item::name(FileEncoding encoding) const { return Trim(typed(encoding)); }

bool Item::IsAscii() const {
  for (const auto& bytes : bytes_)
    if (bytes) return droptable::IsAscii(*bytes);
  return true;
}

}  // namespace droprate::droptable
