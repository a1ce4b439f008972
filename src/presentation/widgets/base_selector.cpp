/*
 * Paints a currency code with a chevron icon after it and asks for just the room the two need.
 * sizeHint and paintEvent measure with the same font, gap and icon size, so a change to one has to
 * be made in the other or the icon is cut off. Both the text and the icon are placed from the
 * baseline that ascent() works out.
 */
#include "presentation/widgets/base_selector.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/panel_icons.h"

namespace orvanta {

namespace {
constexpr qreal kChevronGap = 3;
}

BaseSelector::BaseSelector(const PanelStyle& style, QWidget* parent) : ClickArea(parent), _style(style) {
  setCursor(Qt::PointingHandCursor);
}

void BaseSelector::setCode(const QString& code) {
  if (code == _code) return;
  _code = code;
  _cache.markStale(*this);
  // Codes differ in width, so the layout has to ask sizeHint again; a repaint alone would keep the
  // old box.
  updateGeometry();
}

qreal BaseSelector::ascent() const {
  const QFontMetricsF metrics(_style.baseCode);
  // The box is taller than the text to give the chevrons room; the text
  // sits centred in it.
  return (height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

QSize BaseSelector::sizeHint() const {
  const QFontMetricsF metrics(_style.baseCode);
  const qreal chevron = _style.theme.metrics.chevronSize;
  // Rounded up so that a fraction of a pixel is not cut: a code 33.4 wide with a chevron of 12
  // needs 33.4 + 3 + 12 = 48.4, so 49.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(_code) + kChevronGap + chevron)),
               static_cast<int>(std::ceil(std::max(metrics.ascent() + metrics.descent(), chevron) + 8)));
}

void BaseSelector::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    const auto& theme = _style.theme;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(_style.baseCode);
    painter.setFont(_style.baseCode);
    painter.setPen(qColor(theme.panel.accent));
    const qreal baseline = ascent();
    painter.drawText(QPointF(0, baseline), _code);
    const qreal chevron = theme.metrics.chevronSize;
    const qreal textWidth = metrics.horizontalAdvance(_code);
    // Centred on the capitals rather than on the whole line box.
    const qreal middle = baseline - metrics.capHeight() / 2;
    paintPanelIcon(painter, PanelIcon::chevronsUpDown,
                   QRectF(textWidth + kChevronGap, middle - chevron / 2, chevron, chevron), qColor(theme.panel.accent));
  });
}

}  // namespace orvanta
