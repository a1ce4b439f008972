#include "presentation/widgets/paint_cache.h"

#include <QPen>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvanta {

void PaintCache::markStale(QWidget& widget) {
  invalidate();
  widget.update();
}

bool PaintCache::isCurrentFor(const QWidget& widget) const {
  return !_pixmap.isNull() && _pixmap.devicePixelRatio() == widget.devicePixelRatioF() &&
         _pixmap.deviceIndependentSize() == QSizeF(widget.size());
}

void PaintCache::begin(const QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  _pixmap = QPixmap(QSize(static_cast<int>(std::ceil(widget.width() * ratio)),
                          static_cast<int>(std::ceil(widget.height() * ratio))));
  _pixmap.setDevicePixelRatio(ratio);
  _pixmap.fill(Qt::transparent);
}

void PaintCache::blit(QWidget& widget) const {
  if (_pixmap.isNull()) return;
  QPainter painter(&widget);
  painter.drawPixmap(0, 0, _pixmap);
}

CorneredShape::CorneredShape(Draw draw, Straight straight, QColor colour, int reach)
    : _draw(std::move(draw)), _straight(std::move(straight)), _colour(colour), _reach(reach) {}

CorneredShape CorneredShape::roundedFill(qreal radius, QColor colour) {
  const int reach = static_cast<int>(std::ceil(radius)) + 1;
  return CorneredShape(
      [radius, colour](QPainter& painter, const QRect& bounds) {
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, bounds, radius, colour);
      },
      [reach](const QRect& r) {
        return std::vector<QRect>{
            QRect(r.x() + reach, r.y(), r.width() - 2 * reach, r.height()),
            QRect(r.x(), r.y() + reach, reach, r.height() - 2 * reach),
            QRect(r.right() + 1 - reach, r.y() + reach, reach, r.height() - 2 * reach),
        };
      },
      colour, reach);
}

CorneredShape CorneredShape::roundedOutline(qreal radius, qreal width, QColor colour) {
  const auto draw = [radius, width, colour](QPainter& painter, const QRect& bounds) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2;
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(bounds).adjusted(half, half, -half, -half), radius - half, radius - half);
  };
  // Only a line of whole pixels is a rectangle along the edges.
  const int line = static_cast<int>(width);
  if (line != width || line < 1) return CorneredShape(draw, nullptr, colour, 0);
  const int reach = static_cast<int>(std::ceil(radius)) + 1;
  return CorneredShape(
      draw,
      [reach, line](const QRect& r) {
        return std::vector<QRect>{
            QRect(r.x() + reach, r.y(), r.width() - 2 * reach, line),
            QRect(r.x() + reach, r.bottom() + 1 - line, r.width() - 2 * reach, line),
            QRect(r.x(), r.y() + reach, line, r.height() - 2 * reach),
            QRect(r.right() + 1 - line, r.y() + reach, line, r.height() - 2 * reach),
        };
      },
      colour, reach);
}

bool CorneredShape::setBackdrop(const QColor& behind) {
  if (behind.alpha() != 255) return false;
  // The colour over the backdrop, blended by Qt on a span as long as the
  // ones it fills: every pixel must come out alike, or it is not one colour.
  QImage probe(QSize(256, 1), QImage::Format_RGB32);
  probe.fill(behind);
  QPainter(&probe).fillRect(probe.rect(), _colour);
  for (int x = 1; x < probe.width(); ++x) {
    if (probe.pixel(x, 0) != probe.pixel(0, 0)) return false;
  }
  _backdrop = behind;
  _overBackdrop = probe.pixelColor(0, 0);
  _keptScale = 0;
  return true;
}

bool CorneredShape::keptFor(const QSize& size, int scale) const {
  return _keptScale == scale && _keptSize == size;
}

void CorneredShape::keep(const QRect& bounds, int scale) {
  const QPoint origins[] = {
      {0, 0},
      {bounds.width() - _reach, 0},
      {0, bounds.height() - _reach},
      {bounds.width() - _reach, bounds.height() - _reach},
  };
  const QRect local(QPoint(0, 0), bounds.size());
  for (std::size_t i = 0; i < _corners.size(); ++i) {
    // Over the backdrop, the opaque corner is copied as it is.
    QImage corner(QSize(_reach, _reach) * scale,
                  _backdrop ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    corner.setDevicePixelRatio(scale);
    corner.fill(_backdrop.value_or(Qt::transparent));
    QPainter painter(&corner);
    // The whole shape, moved by whole pixels: the corner's pixels are
    // those the whole path gives there.
    painter.translate(-origins[i]);
    _draw(painter, local);
    _corners[i] = std::move(corner);
  }
  _keptSize = bounds.size();
  _keptScale = scale;
}

namespace {

// Qt's raster engine splits a blend of 96 rows or more into pieces for its
// thread pool and waits for them; a summon's first frame would wake the
// pool's threads for each of the outline's sides. Blended in bands below
// that, a fill stays on this thread. (Opaque fills are plain stores, never
// split.)
void fillUnsplit(QPainter& painter, const QRect& rect, const QColor& colour, int scale) {
  if (colour.alpha() == 255) {
    painter.fillRect(rect, colour);
    return;
  }
  const int band = std::max(1, 95 / scale);
  for (int top = rect.top(); top <= rect.bottom(); top += band) {
    painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(band, rect.bottom() + 1 - top)), colour);
  }
}

}  // namespace

void CorneredShape::paint(QPainter& painter, const QRect& bounds) {
  const QTransform& device = painter.deviceTransform();
  const qreal scale = device.m11();
  const bool wholePixels = device.type() <= QTransform::TxScale && device.m22() == scale && scale >= 1 &&
                           scale == std::floor(scale) && device.dx() == std::floor(device.dx()) &&
                           device.dy() == std::floor(device.dy());
  if (_reach <= 0 || !wholePixels || bounds.width() < 2 * _reach || bounds.height() < 2 * _reach ||
      painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    if (_backdrop) painter.fillRect(bounds, *_backdrop);
    paintWhole(painter, bounds);
    return;
  }
  const int whole = static_cast<int>(scale);
  if (!keptFor(bounds.size(), whole)) keep(bounds, whole);
  const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const QRect& rect : _straight(bounds)) fillUnsplit(painter, rect, _backdrop ? _overBackdrop : _colour, whole);
  const int far = bounds.width() - _reach, low = bounds.height() - _reach;
  const QPoint origins[] = {{0, 0}, {far, 0}, {0, low}, {far, low}};
  for (std::size_t i = 0; i < _corners.size(); ++i) painter.drawImage(bounds.topLeft() + origins[i], _corners[i]);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

}  // namespace orvanta
