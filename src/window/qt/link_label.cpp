/*
 * Reports a left-button release inside the label as clicked(), then lets QLabel handle the event.
 */
#include "window/qt/link_label.h"

#include <QMouseEvent>

namespace droprate::window::qt {

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace droprate::window::qt
