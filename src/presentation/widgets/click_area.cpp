#include "presentation/widgets/click_area.h"

#include <QMouseEvent>

namespace orvanta {

ClickArea::ClickArea(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void ClickArea::click() {
  // A copy of the action: running it may redraw and replace it.
  if (auto action = _action) action();
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
  if (_action && event->button() == Qt::LeftButton) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
  if (!_action || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  if (rect().contains(event->position().toPoint())) click();
}

}  // namespace orvanta
