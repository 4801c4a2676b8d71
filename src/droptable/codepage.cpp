/*
 * Text counts as valid UTF-8 when encoding it to UTF-8 succeeds; for display, anything else is
 * read as GBK, and controls are escaped last.
 */
#include "droptable/codepage.h"

#include "droptable/encoding.h"

namespace droprate::droptable {

bool IsValidUtf8(std::string_view text) { return EncodeText(text, "UTF-8").has_value(); }

std::string DisplayName(std::string_view bytes) {
  return EscapeControls(IsValidUtf8(bytes) ? std::string(bytes) : DecodeText(bytes));
}

}  // namespace droprate::droptable
