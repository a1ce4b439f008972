/*
 * Draws one icon centred in a fixed square, through a paint cache; the margin enlarges the widget,
 * not the icon.
 */
#include "presentation/widgets/icon_view.h"

#include <cmath>

namespace orvanta {

IconView::IconView(PanelIcon icon, qreal size, qreal margin, const QColor& color, QWidget* parent)
    : ClickArea(parent), _icon(icon), _size(size), _color(color) {
  // Rounds up so a fractional size fits: 15.5 with margin 4 gives 24.
  const int side = static_cast<int>(std::ceil(size + 2 * margin));
  setFixedSize(side, side);
}

void IconView::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    const QRectF box(QPointF((width() - _size) / 2, (height() - _size) / 2), QSizeF(_size, _size));
    paintPanelIcon(painter, _icon, box, _color);
  });
}

}  // namespace orvanta
