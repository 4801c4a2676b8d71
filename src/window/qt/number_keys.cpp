#include "window/qt/number_keys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include "window/key_filter.h"

namespace droprate::window::qt {

namespace {

constexpr char16_t kEnter = 13;

bool IsSwallowedShortcut(const QKeyEvent& event) {
  return event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) ||
         event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Undo);
}

// Keys that move the cursor or delete are not typed characters.
bool IsEditingKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

bool Apply(const window::KeyVerdict& verdict, QLineEdit& edit) {
  switch (verdict.action) {
    case window::KeyVerdict::Pass:
      return false;
    case window::KeyVerdict::Swallow:
      return true;
    case window::KeyVerdict::Replace:
      edit.insert(QString(QChar(verdict.replacement)));
      return true;
  }
  return false;
}

}  // namespace

bool FilterNumberKey(NumberKind kind, const QKeyEvent& event, QLineEdit& edit) {
  using window::NumberField;
  const NumberField field = kind == NumberKind::Factor ? NumberField::Factor : NumberField::Rate;
  if (IsSwallowedShortcut(event)) return true;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  if (IsEditingKey(event)) {
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
      return Apply(window::FilterNumberCharacter(field, kEnter), edit);
    return false;
  }
  if (text.size() != 1) return true;
  return Apply(window::FilterNumberCharacter(field, text.front().unicode()), edit);
}

}  // namespace droprate::window::qt
