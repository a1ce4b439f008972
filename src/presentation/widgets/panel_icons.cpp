/*
 * Builds each icon as an open or closed centre line on a fixed grid, then maps that grid onto the
 * requested box and strokes it. Paths carry no colour or pen; those are added while painting.
 */
#include "presentation/widgets/panel_icons.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <initializer_list>

namespace orvanta {

namespace {

constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 2.0;

// An open line through the points, as one subpath.
void addPolyline(QPainterPath& path, std::initializer_list<QPointF> points) {
  path.moveTo(*points.begin());
  for (auto it = points.begin() + 1; it != points.end(); ++it) path.lineTo(*it);
}

}  // namespace

QPainterPath panelIconPath(PanelIcon icon) {
  QPainterPath path;
  switch (icon) {
    case PanelIcon::magnifier:
      path.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
      // The handle starts about 6.9 units from the lens centre, just beyond its radius of 6.5, so
      // the two strokes overlap and join.
      addPolyline(path, {{15.4, 15.4}, {20, 20}});
      break;
    case PanelIcon::chevronsUpDown:
      addPolyline(path, {{7.5, 9.5}, {12, 5}, {16.5, 9.5}});
      addPolyline(path, {{7.5, 14.5}, {12, 19}, {16.5, 14.5}});
      break;
    case PanelIcon::copy:
      // The front sheet whole, the back one only where it shows.
      path.addRoundedRect(QRectF(9, 9, 11, 11), 2.5, 2.5);
      // The back sheet runs from its left side over the top and ends on the front sheet's top edge
      // at y 9.
      path.moveTo(5, 14.5);
      path.lineTo(5, 6.5);
      path.quadTo(5, 4.5, 7, 4.5);
      path.lineTo(13, 4.5);
      path.quadTo(15, 4.5, 15, 6.5);
      path.lineTo(15, 9);
      break;
    case PanelIcon::check:
      addPolyline(path, {{5, 12.5}, {9.75, 17.25}, {19, 7.5}});
      break;
    case PanelIcon::cross:
      addPolyline(path, {{6.5, 6.5}, {17.5, 17.5}});
      addPolyline(path, {{17.5, 6.5}, {6.5, 17.5}});
      break;
  }
  return path;
}

void paintPanelIcon(QPainter& painter, PanelIcon icon, const QRectF& box, const QColor& color) {
  const qreal side = std::min(box.width(), box.height());
  // The saved state keeps the pen, brush, hint and transform set here from leaking into the
  // caller's drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  // Scaling after the translation leaves the offset in the caller's units. The pen scales too: a
  // 12-unit box halves the grid, and the stroke of 2 becomes 1.
  painter.scale(side / kGrid, side / kGrid);
  QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(panelIconPath(icon));
  painter.restore();
}

}  // namespace orvanta
