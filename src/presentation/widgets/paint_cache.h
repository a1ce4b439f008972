#pragma once

#include <QPainter>
#include <QPixmap>

class QWidget;

namespace orvanta {

// What a widget last painted, kept as a pixmap and drawn again as it is
// until the widget says its look changed or its size changes. Every show of
// the window repaints all of it, and shaping text, antialiasing paths and
// gradients cost far more than copying pixels.
class PaintCache {
 public:
  void invalidate() { _pixmap = QPixmap(); }
  // The widget's look changed: drops the kept pixels and asks for a paint.
  void markStale(QWidget& widget);
  // Paints `widget` from the cache, first filling the cache with what
  // `draw` paints on a transparent pixmap of the widget's size.
  template <class Draw>
  void paint(QWidget& widget, Draw&& draw) {
    if (!isCurrentFor(widget)) {
      begin(widget);
      {
        QPainter painter(&_pixmap);
        draw(painter);
      }
    }
    blit(widget);
  }

 private:
  bool isCurrentFor(const QWidget& widget) const;
  void begin(const QWidget& widget);
  void blit(QWidget& widget) const;

  QPixmap _pixmap;
};

// Fills a rounded rectangle without an outline.
inline void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawRoundedRect(rect, radius, radius);
}

}  // namespace orvanta
