/*
 * Draws a square copy control whose fill, icon and icon colour follow a single flag. setCopied
 * changes the flag and marks the kept pixels stale, which asks for a paint; paintEvent then goes
 * through the cache, which runs the drawing code when its pixels no longer fit.
 */
#include "presentation/widgets/copy_button.h"

#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/panel_icons.h"

namespace orvanta {

CopyButton::CopyButton(const PanelStyle& style, QWidget* parent) : ClickArea(parent), _style(style) {
  const int side = static_cast<int>(style.theme.metrics.copyControlSize);
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
}

void CopyButton::setCopied(bool copied) {
  // Repeating the current state keeps the cached pixels and asks for no paint.
  if (copied == _copied) return;
  _copied = copied;
  _cache.markStale(*this);
}

void CopyButton::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    const auto& theme = _style.theme;
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), theme.metrics.copyControlRadius,
                qColor(_copied ? theme.fills.copyCopied : theme.fills.copyAtRest));
    const qreal icon = theme.metrics.copyIconSize;
    // Centres the icon: in a 30-pixel control, a 16-pixel icon starts at 7.
    const QRectF box(QPointF((width() - icon) / 2, (height() - icon) / 2), QSizeF(icon, icon));
    paintPanelIcon(painter, _copied ? PanelIcon::check : PanelIcon::copy, box,
                   qColor(_copied ? theme.panel.accent : theme.panel.soft));
  });
}

}  // namespace orvanta
