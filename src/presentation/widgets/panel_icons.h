#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace orvanta {

// The panel's icon set: stroked outlines on a 24-unit grid with round caps
// and joins and one stroke weight, so that every icon reads as one family
// at any size.
enum class PanelIcon { magnifier, chevronsUpDown, copy, check, cross };

// The icon's centre line on the 24-unit grid.
QPainterPath panelIconPath(PanelIcon icon);

// Strokes the icon into `box` (scaled to its smaller side, centred).
void paintPanelIcon(QPainter& painter, PanelIcon icon, const QRectF& box, const QColor& color);

}  // namespace orvanta
