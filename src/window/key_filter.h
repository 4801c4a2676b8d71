#pragma once
// Which typed characters the number fields take. The factor fields take
// digits, ".", a blank, backspace and Enter, and turn the full-width digits
// and point into their ASCII forms; the rate fields take digits (full-width
// ones turned into ASCII too) and backspace.

#include <string>
#include <string_view>

namespace droprate::window {

enum class NumberField { Factor, Rate };

struct KeyVerdict {
  enum Action { Pass, Swallow, Replace } action = Pass;
  char16_t replacement = 0;  // with Replace: the character to type instead
};

// c is one UTF-16 character as the field would receive it (8 for backspace,
// 13 for Enter).
KeyVerdict FilterNumberCharacter(NumberField field, char16_t c);

// A number field's text as read (UTF-8): the full-width digits and point
// the keys turn into ASCII as they are typed turned the same way, whatever
// came in by pasting; everything else as it stands.
std::string AsciiNumberText(std::string_view text);

}  // namespace droprate::window
