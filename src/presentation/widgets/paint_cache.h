#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <vector>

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

// A rounded shape that, beyond a square of `reach` pixels at each corner,
// is a few plain rectangles of one colour: the card's fill and outline, an
// emphasised row. Drawn whole, every paint rasterises the whole
// antialiased path (for the card's outline about a quarter of a million
// instructions, on every show and under every caret blink) and Qt's
// painter hands its larger blends to other threads and waits for them.
// Kept instead: the four corners as the path draws them, a few kilobytes,
// and the rest filled as rectangles. The pixels are the path's own.
class CorneredShape {
 public:
  // Paints the whole shape over the given rectangle.
  using Draw = std::function<void(QPainter&, const QRect&)>;
  // The rectangles, filled with the one colour, that the shape is outside
  // the corners of the given rectangle.
  using Straight = std::function<std::vector<QRect>(const QRect&)>;

  CorneredShape(Draw draw, Straight straight, QColor colour, int reach);

  // The opaque colour that is all there is behind the shape. Then the shape
  // paints its whole rectangle opaquely, its corners over that colour and
  // the rest in the colour the shape gives over it, so that nothing
  // behind it needs painting and nothing is blended. False, and nothing
  // changed, for a colour that is not opaque or a shape's colour that Qt
  // would not blend into one colour over it.
  bool setBackdrop(const QColor& behind);

  // Paints the shape over `bounds`, from the kept corners where the painter
  // maps to its device by a whole scale and a whole offset, else whole
  // (over the backdrop, if set).
  void paint(QPainter& painter, const QRect& bounds);
  // Paints it whole, as `paint` would look.
  void paintWhole(QPainter& painter, const QRect& bounds) const { _draw(painter, bounds); }

  // The rounded rectangle filled with `colour`, with corners of `radius`.
  static CorneredShape roundedFill(qreal radius, QColor colour);
  // Its outline, a line `width` wide inside the rectangle's edge.
  static CorneredShape roundedOutline(qreal radius, qreal width, QColor colour);

 private:
  bool keptFor(const QSize& size, int scale) const;
  void keep(const QRect& bounds, int scale);

  Draw _draw;
  Straight _straight;
  QColor _colour;
  int _reach;
  std::optional<QColor> _backdrop;
  // The shape's colour over the backdrop, as Qt blends it.
  QColor _overBackdrop;
  // Top left, top right, bottom left, bottom right.
  std::array<QImage, 4> _corners;
  QSize _keptSize;
  int _keptScale = 0;
};

// Fills a rounded rectangle without an outline.
inline void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawRoundedRect(rect, radius, radius);
}

}  // namespace orvanta
