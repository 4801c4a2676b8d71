#pragma once
// Which typed characters the number fields take. The factor fields take
// digits, ".", a blank, backspace and Enter, and turn the full-width digits
// and point into their ASCII forms; the rate fields take digits and backspace.
// Both swallow the copy, cut, paste and undo shortcuts.

#include <QString>

class QKeyEvent;

namespace droprate::window {

enum class NumberField { Factor, Rate };

struct KeyVerdict {
  enum Action { Pass, Swallow, Replace } action = Pass;
  QString replacement;  // with Replace: the text to type instead
};

KeyVerdict FilterNumberKey(NumberField field, const QKeyEvent& event);

}  // namespace droprate::window
