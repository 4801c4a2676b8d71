#pragma once
// How a key pressed in a number field reaches the shared key filter: Qt's
// shortcuts for copying, cutting, pasting and undoing are swallowed, editing
// keys pass, and a typed character goes through the filter.

class QKeyEvent;
class QLineEdit;

namespace droprate::window::qt {

enum class NumberKind { Factor, Rate };

// Returns true when the key was dealt with here and must go no further.
bool FilterNumberKey(NumberKind kind, const QKeyEvent& event, QLineEdit& edit);

}  // namespace droprate::window::qt
