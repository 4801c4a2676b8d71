#include "window/key_filter.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace droprate::window {

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kFullWidthZero = u'０';
constexpr char16_t kFullWidthNine = u'９';
constexpr char16_t kFullWidthPoint = u'．';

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

KeyVerdict FilterCharacter(NumberField field, char16_t c) {
  if ((c >= u'0' && c <= u'9') || c == kBackspace) return {};
  if (field == NumberField::Rate) return {KeyVerdict::Swallow, {}};
  if (c == kEnter || c == u' ' || c == u'.') return {};
  if (c >= kFullWidthZero && c <= kFullWidthNine)
    return {KeyVerdict::Replace, QString(QChar(u'0' + (c - kFullWidthZero)))};
  if (c == kFullWidthPoint) return {KeyVerdict::Replace, QStringLiteral(".")};
  return {KeyVerdict::Swallow, {}};
}

}  // namespace

KeyVerdict FilterNumberKey(NumberField field, const QKeyEvent& event) {
  if (IsSwallowedShortcut(event)) return {KeyVerdict::Swallow, {}};
  const QString text = event.text();
  if (text.isEmpty()) return {};
  if (IsEditingKey(event)) {
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
      return FilterCharacter(field, kEnter);
    return {};
  }
  if (text.size() != 1) return {KeyVerdict::Swallow, {}};
  return FilterCharacter(field, text.front().unicode());
}

}  // namespace droprate::window
