#pragma once
// How a key pressed, or a paste, in a number field reaches the shared key
// filter (key_filter.h): the editing shortcuts work as in any field, a paste
// (Ctrl+V or the context menu's 粘贴) is filtered whole, a typed character
// one at a time, and what the field does not take beeps and shows a tip
// beside the field saying what it does take.

#include "window/key_filter.h"

class QContextMenuEvent;
class QKeyEvent;
class QLineEdit;

namespace droprate::window::qt {

// Returns true when the key was dealt with here and must go no further.
bool FilterNumberKey(NumberField field, const QKeyEvent& event, QLineEdit& edit);
// The field's own context menu, whose 粘贴 pastes through the filter.
void ShowNumberContextMenu(NumberField field, const QContextMenuEvent& event, QLineEdit& edit);

}  // namespace droprate::window::qt
