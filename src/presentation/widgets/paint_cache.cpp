#include "presentation/widgets/paint_cache.h"

#include <QWidget>

#include <cmath>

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

}  // namespace orvanta
