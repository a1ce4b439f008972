// The card's rounded fill and outline, painted from kept corners and plain
// rectangles, against the same shapes painted whole: the same pixels at
// every whole scale, wherever the shape lies, over what is behind it.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {
namespace {

struct ShapeCase {
  std::string name;
  std::function<CorneredShape()> make;
  int reach;  // the radius rounded up, and a pixel
};

struct Placement {
  std::string name;
  qreal scale;
  QPoint offset;  // the painter's own translation, as a widget's inside a window
  QRect bounds;
};

// Behind the shape: the page colour with a lighter band across a corner,
// so that a corner blended onto the wrong background shows.
QImage backdrop(const QSize& logical, qreal scale) {
  QImage image(logical * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(QColor(0x20, 0x20, 0x22));
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, logical.width() / 3, logical.height() / 4), QColor(0x7a, 0x55, 0x30));
  return image;
}

// With `plain`, behind the shape is that one colour (then garbage under
// the shape's own rectangle, which a shape over its backdrop covers).
QImage painted(CorneredShape& shape, const Placement& at, bool whole, std::optional<QColor> plain = std::nullopt) {
  const QSize logical(at.bounds.right() + at.offset.x() + 12, at.bounds.bottom() + at.offset.y() + 12);
  QImage image = backdrop(logical, at.scale);
  QPainter painter(&image);
  if (plain) painter.fillRect(QRect(QPoint(0, 0), logical), *plain);
  painter.translate(at.offset);
  if (whole) {
    shape.paintWhole(painter, at.bounds);
  } else {
    if (plain) painter.fillRect(at.bounds, Qt::magenta);
    shape.paint(painter, at.bounds);
  }
  return image;
}

struct Differences {
  int wide = 0;     // off by more than one step in some channel
  int outside = 0;  // off at all, outside the squares at the shape's corners
  QPoint first{-1, -1};
};

// The 1x outline is drawn by Qt's cosmetic stroker, which rounds its blend
// onto the backdrop a step apart from the same pixels blended from a kept
// corner (a few pixels of each corner, one step); everything else matches
// exactly. `corners` are the corner squares, in the images' pixels.
Differences differences(const QImage& a, const QImage& b, const std::vector<QRect>& corners) {
  Differences d;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p == q) continue;
      const int off = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
      const bool inCorner = std::any_of(corners.begin(), corners.end(), [&](const QRect& c) { return c.contains(x, y); });
      if (off > 1) ++d.wide;
      if (!inCorner) ++d.outside;
      if (d.first.x() < 0 && (off > 1 || !inCorner)) d.first = QPoint(x, y);
    }
  }
  return d;
}

std::vector<QRect> cornersOf(const Placement& at, int reach) {
  const QRect r = at.bounds.translated(at.offset);
  std::vector<QRect> corners;
  for (const QPoint& c : {r.topLeft(), QPoint(r.right() + 1 - reach, r.top()), QPoint(r.left(), r.bottom() + 1 - reach),
                          QPoint(r.right() + 1 - reach, r.bottom() + 1 - reach)}) {
    corners.push_back(QRectF(QPointF(c) * at.scale, QSizeF(reach, reach) * at.scale).toAlignedRect());
  }
  return corners;
}

void expectAlike(CorneredShape& shape, const Placement& at, int reach) {
  const QImage whole = painted(shape, at, true);
  const QImage pieced = painted(shape, at, false);
  const Differences d = differences(pieced, whole, cornersOf(at, reach));
  EXPECT_EQ(d.wide, 0) << "the first at (" << d.first.x() << ", " << d.first.y() << ")";
  EXPECT_EQ(d.outside, 0) << "the first at (" << d.first.x() << ", " << d.first.y() << ")";
}

TEST(CorneredShape, PaintsThePixelsOfTheWholeShape) {
  const ShapeCase shapes[] = {
      {"card fill", [] { return CorneredShape::roundedFill(16, QColor::fromRgba(0xF7202022)); }, 17},
      {"card outline", [] { return CorneredShape::roundedOutline(16, 1, QColor::fromRgba(0x17FFFFFF)); }, 17},
      {"row fill", [] { return CorneredShape::roundedFill(11, QColor::fromRgba(0x29E87722)); }, 12},
      {"outline of a fractional radius", [] { return CorneredShape::roundedOutline(6.5, 1, QColor(Qt::white)); }, 8},
      {"outline two pixels wide", [] { return CorneredShape::roundedOutline(8, 2, QColor(255, 0, 0, 128)); }, 9},
  };
  const Placement placements[] = {
      {"window at 1x", 1, {0, 0}, QRect(0, 0, 440, 540)},
      {"window at 2x", 2, {0, 0}, QRect(0, 0, 440, 540)},
      {"inside a window at 1x", 1, {7, 5}, QRect(3, 4, 200, 60)},
      {"inside a window at 2x", 2, {7, 5}, QRect(3, 4, 200, 60)},
      {"small at 3x", 3, {1, 2}, QRect(0, 0, 40, 37)},
      // Not whole pixels: drawn whole, so trivially alike, but it must not
      // be drawn from corners of another scale.
      {"at 1.5x", 1.5, {0, 0}, QRect(0, 0, 120, 90)},
  };
  for (const ShapeCase& shapeCase : shapes) {
    for (const Placement& at : placements) {
      SCOPED_TRACE(shapeCase.name + ", " + at.name);
      CorneredShape shape = shapeCase.make();
      expectAlike(shape, at, shapeCase.reach);
    }
  }
}

// The card over the page's one colour paints its corners over it itself.
TEST(CorneredShape, OverItsBackdropPaintsTheWholeShapeOverIt) {
  const QColor page(0x20, 0x20, 0x22);
  const Placement placements[] = {
      {"window at 1x", 1, {0, 0}, QRect(0, 0, 440, 540)},
      {"window at 2x", 2, {0, 0}, QRect(0, 0, 440, 540)},
      {"inside a window at 1x", 1, {7, 5}, QRect(3, 4, 200, 60)},
      {"at 1.5x, drawn whole", 1.5, {0, 0}, QRect(0, 0, 120, 90)},
  };
  for (const QColor card : {QColor::fromRgba(0xF7202022), QColor::fromRgba(0x80FF8000)}) {
    for (const Placement& at : placements) {
      SCOPED_TRACE(card.name(QColor::HexArgb).toStdString() + ", " + at.name);
      CorneredShape shape = CorneredShape::roundedFill(16, card);
      ASSERT_TRUE(shape.setBackdrop(page));
      const QImage whole = painted(shape, at, true, page);
      const QImage pieced = painted(shape, at, false, page);
      const Differences d = differences(pieced, whole, {});
      EXPECT_EQ(d.outside, 0) << "the first at (" << d.first.x() << ", " << d.first.y() << ")";
    }
  }
  CorneredShape shape = CorneredShape::roundedFill(16, QColor::fromRgba(0xF7202022));
  EXPECT_FALSE(shape.setBackdrop(QColor(0, 0, 0, 200))) << "a backdrop that is not opaque";
}

TEST(CorneredShape, KeepsCornersPerScaleAndSize) {
  CorneredShape shape = CorneredShape::roundedOutline(16, 1, QColor::fromRgba(0x17FFFFFF));
  // One shape painted at one scale and size, then at others, as a window
  // moved to a screen of another scale or a widget resized.
  const Placement sequence[] = {
      {"1x", 1, {0, 0}, QRect(0, 0, 440, 540)},
      {"2x", 2, {0, 0}, QRect(0, 0, 440, 540)},
      {"2x, smaller", 2, {0, 0}, QRect(0, 0, 300, 200)},
      {"1x again", 1, {0, 0}, QRect(0, 0, 440, 540)},
  };
  for (const Placement& at : sequence) {
    SCOPED_TRACE(at.name);
    expectAlike(shape, at, 17);
  }
}

}  // namespace
}  // namespace orvanta
