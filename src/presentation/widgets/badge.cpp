/*
 * Draws a fixed square badge: a rounded fill with its text centred on it. setContent stores what
 * to show and marks the cached drawing stale, and paintEvent hands the cache the code that draws
 * it from the stored state.
 */
#include "presentation/widgets/badge.h"

#include <QLinearGradient>

#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta {

Badge::Badge(const PanelStyle& style, QWidget* parent) : QWidget(parent), _style(style) {
  const int side = static_cast<int>(style.theme.metrics.badgeSize);
  setFixedSize(side, side);
}

void Badge::setContent(const QString& text, bool emphasised) {
  // ConversionRow passes the content again on each of its own updates; when nothing differs, the
  // cached drawing stays good.
  if (text == _text && emphasised == _emphasised) return;
  _text = text;
  _emphasised = emphasised;
  _cache.markStale(*this);
}

void Badge::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& theme = _style.theme;
    QBrush fill;
    if (_emphasised) {
      // Runs corner to corner, so both end colours lie on the badge's diagonal.
      QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
      gradient.setColorAt(0, qColor(theme.fills.badgeGradientStart));
      gradient.setColorAt(1, qColor(theme.fills.badgeGradientEnd));
      fill = QBrush(gradient);
    } else {
      fill = QBrush(qColor(theme.fills.badge));
    }
    fillRounded(painter, rect(), theme.metrics.badgeRadius, fill);
    painter.setFont(_style.badge);
    painter.setPen(qColor(_emphasised ? theme.text.badgeFirst.color : theme.text.badge.color));
    painter.drawText(rect(), Qt::AlignCenter, _text);
  });
}

}  // namespace orvanta
