#pragma once
// What the number fields take, typed or pasted. The factor fields take
// digits, ".", a blank, backspace and Enter, and turn the full-width digits
// and point into their ASCII forms; the rate fields take digits (full-width
// ones turned into ASCII too) and backspace. The editing shortcuts (select
// all, copy, cut, paste, undo) work as in any field; a paste is trimmed and
// then held to the same rule as typing, taken whole or not at all. A
// printable character or a paste the field does not take is refused: the
// face beeps and shows RefusedHint beside the field.
//   key -> FilterNumberCharacter -> pass | swallow | refuse | replace
//   clipboard -> FilterPastedNumber -> the text to insert | refuse

#include <optional>
#include <string>
#include <string_view>

#include "window/window_layout.h"

namespace droprate::window {

enum class NumberField { Factor, Rate };
// The number a field of that role takes; none for a field that is no number's.
std::optional<NumberField> NumberFieldOf(Role role);

struct KeyVerdict {
  // Swallow: dropped without a word (a control character the field has no
  // use for); Refuse: dropped, and the operator told what the field takes.
  enum Action { Pass, Swallow, Refuse, Replace } action = Pass;
  char16_t replacement = 0;  // with Replace: the character to type instead
};

// c is one UTF-16 character as the field would receive it (8 for backspace,
// 13 for Enter, 1 for Ctrl+A, 3, 22, 24 and 26 for Ctrl+C, V, X and Z).
KeyVerdict FilterNumberCharacter(NumberField field, char16_t c);

// What a paste puts into the field: the clipboard's text without the blanks
// and line breaks around it, the full-width digits and point made ASCII;
// empty when the field does not take it (some character the keys would
// refuse, or nothing but blanks), and then the field stays as it was.
std::optional<std::u16string> FilterPastedNumber(NumberField field, std::u16string_view pasted);

// What a refused key or paste says beside the field.
std::string_view RefusedHint(NumberField field);

// A number field's text as read (UTF-8): the full-width digits and point
// the keys turn into ASCII as they are typed turned the same way, whatever
// came in by pasting; everything else as it stands.
std::string AsciiNumberText(std::string_view text);

}  // namespace droprate::window
