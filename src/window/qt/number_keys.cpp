/*
 * Stands between a number field and its key events, pastes and context menu, and decides what
 * still reaches the field. FilterNumberKey sorts a key into paste, shortcut, editing key or typed
 * character, and hands typed characters to the shared filter; Apply then carries out the verdict.
 * A return of false lets the field handle the key itself. Paste serves both the keyboard and the
 * menu, so the two follow one rule.
 */
#include "window/qt/number_keys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <memory>

#include "window/key_filter.h"

namespace droprate::window::qt {

namespace {

constexpr char16_t kEnter = 13;
// How long the tip of a refused key stays.
constexpr int kRefusedTipMs = 3000;

bool IsEditingShortcut(const QKeyEvent& event) {
  return event.matches(QKeySequence::SelectAll) || event.matches(QKeySequence::Copy) ||
         event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Undo) ||
         event.matches(QKeySequence::Redo);
}

// Keys that move the cursor or delete are not typed characters.
bool IsEditingKey(const QKeyEvent& event) {
  // Some of these keys carry a control character as their text, such as 9 for Tab, which the
  // filter would swallow, leaving the key dead.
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

// A beep, and what the field takes, just below it.
void Refuse(NumberField field, QLineEdit& edit) {
  QApplication::beep();
  QToolTip::showText(edit.mapToGlobal(QPoint(0, edit.height())),
                     QString::fromUtf8(window::RefusedHint(field)), &edit, QRect(), kRefusedTipMs);
}

void Paste(NumberField field, QLineEdit& edit) {
  const QString clipboard = QApplication::clipboard()->text();
  // The view points into clipboard's own UTF-16 buffer, so that string has to outlive the call.
  const auto taken = window::FilterPastedNumber(
      field, std::u16string_view(reinterpret_cast<const char16_t*>(clipboard.utf16()),
                                 static_cast<std::size_t>(clipboard.size())));
  if (!taken) return Refuse(field, edit);
  // insert replaces any selected text, as an ordinary paste does.
  edit.insert(QString::fromStdU16String(*taken));
}

bool Apply(NumberField field, const window::KeyVerdict& verdict, QLineEdit& edit) {
  switch (verdict.action) {
    case window::KeyVerdict::Pass:
      return false;
    case window::KeyVerdict::Swallow:
      return true;
    case window::KeyVerdict::Refuse:
      Refuse(field, edit);
      return true;
    case window::KeyVerdict::Replace:
      edit.insert(QString(QChar(verdict.replacement)));
      return true;
  }
  return false;
}

}  // namespace

bool FilterNumberKey(NumberField field, const QKeyEvent& event, QLineEdit& edit) {
  // Has to come before the text is looked at: Ctrl+V types character 22, which
  // FilterNumberCharacter passes, and the field would then paste unfiltered.
  if (event.matches(QKeySequence::Paste)) {
    Paste(field, edit);
    return true;
  }
  if (IsEditingShortcut(event)) return false;
  const QString text = event.text();
  if (text.isEmpty()) return false;
  if (IsEditingKey(event)) {
    // Both Enter keys are judged as character 13: a factor field passes it on, a rate field
    // swallows it.
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
      return Apply(field, window::FilterNumberCharacter(field, kEnter), edit);
    return false;
  }
  // Other shortcuts the field has no use for type control characters.
  if (text.size() != 1) return Apply(field, {window::KeyVerdict::Refuse}, edit);
  return Apply(field, window::FilterNumberCharacter(field, text.front().unicode()), edit);
}

void ShowNumberContextMenu(NumberField field, const QContextMenuEvent& event, QLineEdit& edit) {
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  // The field's own 粘贴, found by its text in the field's own words (the
  // shortcut follows it), pastes through the filter instead.
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* action : menu->actions()) {
    if (!action->text().startsWith(pasteText)) continue;
    // Without this the field's own paste would still run beside the filtered one and insert the
    // raw text.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, &edit, [field, &edit] { Paste(field, edit); });
  }
  // exec returns once the menu has closed, so the menu, which the caller owns, is deleted only
  // after its use.
  menu->exec(event.globalPos());
}

}  // namespace droprate::window::qt
