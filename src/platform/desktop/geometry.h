#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvanta {

// Geometry is in logical pixels throughout, as QPointF, QSizeF and QRectF:
// a centred window may sit on a half pixel. The services convert to device
// pixels.

// One display as the screen service reports it. The work area is the part
// left free by panels and docks; a platform may not know it.
struct Display {
  QSizeF size;
  std::optional<QPointF> workAreaOrigin;
  std::optional<QSizeF> workAreaSize;
  friend bool operator==(const Display&, const Display&) = default;
};

}  // namespace orvanta
