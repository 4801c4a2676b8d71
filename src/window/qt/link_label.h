#pragma once

#include <QLabel>

namespace droprate::window::qt {

// A label that reports a click with the left button, for the web link.
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace droprate::window::qt
