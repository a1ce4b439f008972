/*
 * Draws a text centred in a rounded box whose width follows the text and whose height comes from
 * the look. The constructor and setText fix the widget to sizeHint, and painting goes through the
 * cache.
 */
#include "presentation/widgets/key_cap.h"

#include <QFontMetricsF>

#include <cmath>

namespace orvanta {

KeyCap::KeyCap(const QString& text, Look look, QWidget* parent)
    : QWidget(parent), _text(text), _look(std::move(look)) {
  setFixedSize(sizeHint());
}

void KeyCap::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  setFixedSize(sizeHint());
  _cache.markStale(*this);
}

QSize KeyCap::sizeHint() const {
  const QFontMetricsF metrics(_look.font);
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(_text) + 2 * _look.paddingX)),
               static_cast<int>(_look.height));
}

void KeyCap::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    if (_look.outline.alpha() > 0) {
      // A one-pixel pen straddles its path, so moving the path in by half a pixel keeps the line
      // inside the widget.
      box.adjust(0.5, 0.5, -0.5, -0.5);
      painter.setPen(QPen(_look.outline, 1));
    } else {
      painter.setPen(Qt::NoPen);
    }
    painter.setBrush(_look.fill);
    painter.drawRoundedRect(box, _look.radius, _look.radius);
    painter.setFont(_look.font);
    painter.setPen(_look.text);
    const QFontMetricsF metrics(_look.font);
    // Centres the capitals: height 20 and cap height 10 put the baseline at 15, with 5 above and
    // below.
    const qreal baseline = (height() + metrics.capHeight()) / 2;
    painter.drawText(QPointF((width() - metrics.horizontalAdvance(_text)) / 2, baseline), _text);
  });
}

}  // namespace orvanta
