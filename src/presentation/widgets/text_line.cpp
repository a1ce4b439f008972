/*
 * Text is measured once, when its content changes, and the size hints and painting reuse those
 * figures; the cut with "…" is worked out from the current width, so the full text stays stored.
 */
#include "presentation/widgets/text_line.h"

#include <QFontMetricsF>

#include <cmath>

#include "presentation/widgets/tabular_text.h"

namespace orvanta {

TextLine::TextLine(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TextLine::setContent(const QString& text, const QFont& font, const QColor& color, bool tabular) {
  const bool fontChanged = font != _font || tabular != _tabular;
  if (text == _text && !fontChanged && color == _color) return;
  // A new colour alone skips measuring and relayout and only makes the cached picture stale.
  const bool geometryMayChange = text != _text || fontChanged;
  _text = text;
  _font = font;
  _color = color;
  _tabular = tabular;
  if (geometryMayChange) {
    const QFontMetricsF metrics(_font);
    _ascent = metrics.ascent();
    // Rounded up so the size hint's int cast cuts nothing: 11.2 + 3.1 gives 15.
    _height = std::ceil(metrics.ascent() + metrics.descent());
    _naturalWidth = TabularText(_font, _text, _tabular).width();
    updateGeometry();
  }
  _cache.markStale(*this);
}

QString TextLine::shownText() const {
  if (!_elide) return _text;
  return TabularText::elided(_font, _text, width(), _tabular);
}

QSize TextLine::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(_naturalWidth)), static_cast<int>(_height));
}

QSize TextLine::minimumSizeHint() const {
  return _elide ? QSize(0, static_cast<int>(_height)) : sizeHint();
}

void TextLine::paintEvent(QPaintEvent*) {
  if (_text.isEmpty() || width() <= 0 || height() <= 0) return;
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(_color);
    const TabularText line(_font, shownText(), _tabular);
    // Without eliding, x can go negative: width 40 and text 55 give -15, clipping the start and
    // keeping the end visible.
    const qreal x = _alignRight ? width() - line.width() : 0;
    line.draw(painter, QPointF(x, _ascent));
  });
}

}  // namespace orvanta
