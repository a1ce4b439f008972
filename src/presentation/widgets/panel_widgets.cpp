/*
 * Implements the panel's small widgets: text lines, clickable areas, icons, caps, badges, a
 * selector and the expression field. Setters compare the new value with the old, store it, drop
 * the cached pixels and ask for a paint; where the size depends on the value they also notify the
 * layout. Paint events then hand their drawing to PaintCache, which reruns it when the pixels no
 * longer match the widget. The expression field paints directly instead, since its caret,
 * selection and scroll change often. Style values come from one shared PanelStyle, read at each
 * use.
 */
#include "presentation/widgets/panel_widgets.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/tabular_text.h"

namespace orvanta {

namespace {

const PanelStyle& S() {
  return PanelStyle::get();
}

QColor c(Argb argb) {
  return qColor(argb);
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
  // The pen is cleared because one left from earlier drawing would outline the shape.
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawRoundedRect(rect, radius, radius);
}

}  // namespace

// ---------------------------------------------------------------------------

bool PaintCache::isCurrentFor(const QWidget& widget) const {
  // Compares pixel ratio and size, so a resize or a move to a screen of another density causes a
  // redraw. It cannot see a changed text or colour, which is why the setters must invalidate the
  // cache themselves.
  return !_pixmap.isNull() && _pixmap.devicePixelRatio() == widget.devicePixelRatioF() &&
         _pixmap.deviceIndependentSize() == QSizeF(widget.size());
}

void PaintCache::begin(const QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  _pixmap = QPixmap(QSize(static_cast<int>(std::ceil(widget.width() * ratio)),
                          static_cast<int>(std::ceil(widget.height() * ratio))));
  // With the ratio set, drawing code works in the widget's logical coordinates: at ratio 2, a
  // 30-wide widget gets 60 pixels but is still drawn as 30 wide.
  _pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined content; clearing it lets the parent show through wherever the
  // widget draws nothing.
  _pixmap.fill(Qt::transparent);
}

void PaintCache::blit(QWidget& widget) const {
  // A widget without area gives a null pixmap, which has nothing to copy.
  if (_pixmap.isNull()) return;
  QPainter painter(&widget);
  painter.drawPixmap(0, 0, _pixmap);
}

// ---------------------------------------------------------------------------

TextLine::TextLine(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TextLine::setContent(const QString& text, const QFont& font, const QColor& color, bool tabular) {
  // Separates what affects the size from what affects only the look. A new colour alone keeps the
  // measurements and the layout but still drops the cached pixels.
  const bool fontChanged = font != _font || tabular != _tabular;
  if (text == _text && !fontChanged && color == _color) return;
  const bool geometryMayChange = text != _text || fontChanged;
  _text = text;
  _font = font;
  _color = color;
  _tabular = tabular;
  if (geometryMayChange) {
    const QFontMetricsF metrics(_font);
    _ascent = metrics.ascent();
    _height = std::ceil(metrics.ascent() + metrics.descent());
    // Measured with the same font and tabular flag as in painting, so that the size hint agrees
    // with the drawn line.
    _naturalWidth = TabularText(_font, _text, _tabular).width();
    updateGeometry();
  }
  _cache.invalidate();
  update();
}

QString TextLine::shownText() const {
  if (!_elide) return _text;
  // Depends on the current width, so it is worked out while painting; a resize makes the cache
  // outdated and the text is shortened afresh.
  return TabularText::elided(_font, _text, width(), _tabular);
}

QSize TextLine::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(_naturalWidth)), static_cast<int>(_height));
}

QSize TextLine::minimumSizeHint() const {
  // A zero minimum width lets a layout squeeze an eliding line below its natural width. Without
  // eliding, the full text is the minimum.
  return _elide ? QSize(0, static_cast<int>(_height)) : sizeHint();
}

void TextLine::paintEvent(QPaintEvent*) {
  if (_text.isEmpty() || width() <= 0 || height() <= 0) return;
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(_color);
    const TabularText line(_font, shownText(), _tabular);
    const qreal x = _alignRight ? width() - line.width() : 0;
    line.draw(painter, QPointF(x, _ascent));
  });
}


// ---------------------------------------------------------------------------

ClickArea::ClickArea(QWidget* parent) : QWidget(parent) {
  // A click here must not take the keyboard focus from the widget that holds it.
  setFocusPolicy(Qt::NoFocus);
}

void ClickArea::click() {
  // A copy of the action: running it may redraw and replace it.
  if (auto action = _action) action();
}

void ClickArea::mousePressEvent(QMouseEvent* event) {
  // Accepting the press makes Qt send the matching release here. Without an action, or for another
  // button, the press is ignored and passes on to the parent.
  if (_action && event->button() == Qt::LeftButton) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ClickArea::mouseReleaseEvent(QMouseEvent* event) {
  if (!_action || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // Qt delivers the release here even when the pointer has left, so this test lets the user cancel
  // by dragging out before letting go.
  if (rect().contains(event->position().toPoint())) click();
}

// ---------------------------------------------------------------------------

CopyButton::CopyButton(QWidget* parent) : ClickArea(parent) {
  const int side = static_cast<int>(S().theme.metrics.copyControlSize);
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
}

void CopyButton::setCopied(bool copied) {
  // Setting the current state again costs neither a redraw nor a paint request.
  if (copied == _copied) return;
  _copied = copied;
  _cache.invalidate();
  update();
}

void CopyButton::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    const auto& theme = S().theme;
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), theme.metrics.copyControlRadius,
                c(_copied ? theme.fills.copyCopied : theme.fills.copyAtRest));
    const qreal icon = theme.metrics.copyIconSize;
    // Half of the space left over goes on each side, so the icon stays centred whatever the two
    // metrics are.
    const QRectF box(QPointF((width() - icon) / 2, (height() - icon) / 2), QSizeF(icon, icon));
    paintPanelIcon(painter, _copied ? PanelIcon::check : PanelIcon::copy, box,
                   c(_copied ? theme.panel.accent : theme.panel.soft));
  });
}

// ---------------------------------------------------------------------------

IconView::IconView(PanelIcon icon, qreal size, qreal margin, const QColor& color, QWidget* parent)
    : ClickArea(parent), _icon(icon), _size(size), _color(color) {
  // The margin counts on both sides, and the sum is rounded up: size 14.5 with margin 3 gives a
  // side of 21.
  const int side = static_cast<int>(std::ceil(size + 2 * margin));
  setFixedSize(side, side);
}

void IconView::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    const QRectF box(QPointF((width() - _size) / 2, (height() - _size) / 2), QSizeF(_size, _size));
    paintPanelIcon(painter, _icon, box, _color);
  });
}

void IconView::mousePressEvent(QMouseEvent* event) {
  ClickArea::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

KeyCap::KeyCap(const QString& text, Look look, QWidget* parent)
    : QWidget(parent), _text(text), _look(std::move(look)) {
  // sizeHint reads the text and the look, which the initialisers have already stored.
  setFixedSize(sizeHint());
}

QSize KeyCap::sizeHint() const {
  const QFontMetricsF metrics(_look.font);
  // The padding applies left and right: a text 20.3 wide with padding 6 gives 32.3, rounded up to
  // 33 so the text is not squeezed.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(_text) + 2 * _look.paddingX)),
               static_cast<int>(_look.height));
}

void KeyCap::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) { paintCap(painter); });
}

void KeyCap::paintCap(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box = rect();
  if (_look.outline.alpha() > 0) {
    // The pen's line is centred on the path, so without this inset half of the outline would fall
    // outside the widget. A fully transparent outline leaves the box at full size.
    box.adjust(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(_look.outline, 1));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(_look.fill);
  painter.drawRoundedRect(box, _look.radius, _look.radius);
  painter.setFont(_look.font);
  painter.setPen(_look.text);
  const QFontMetricsF metrics(_look.font);
  // The baseline lies half the cap height below the middle, which centres capitals; descenders are
  // not taken into account.
  const qreal baseline = (height() + metrics.capHeight()) / 2;
  painter.drawText(QPointF((width() - metrics.horizontalAdvance(_text)) / 2, baseline), _text);
}

// ---------------------------------------------------------------------------

Badge::Badge(QWidget* parent) : QWidget(parent) {
  const int side = static_cast<int>(S().theme.metrics.badgeSize);
  setFixedSize(side, side);
}

void Badge::setContent(const QString& text, bool emphasised) {
  // Both values feed the same cached picture, so a change in either one redraws it.
  if (text == _text && emphasised == _emphasised) return;
  _text = text;
  _emphasised = emphasised;
  _cache.invalidate();
  update();
}

void Badge::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) { paintBadge(painter); });
}

void Badge::paintBadge(QPainter& painter) const {
  const auto& theme = S().theme;
  painter.setRenderHint(QPainter::Antialiasing);
  QBrush fill;
  if (_emphasised) {
    // The gradient runs diagonally from the top left to the bottom right corner of the badge.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, c(theme.fills.badgeGradientStart));
    gradient.setColorAt(1, c(theme.fills.badgeGradientEnd));
    fill = QBrush(gradient);
  } else {
    fill = QBrush(c(theme.fills.badge));
  }
  fillRounded(painter, rect(), theme.metrics.badgeRadius, fill);
  painter.setFont(S().badge);
  painter.setPen(c(_emphasised ? theme.text.badgeFirst.color : theme.text.badge.color));
  painter.drawText(rect(), Qt::AlignCenter, _text);
}

// ---------------------------------------------------------------------------

namespace {
// Shared by sizeHint and paintSelector: with different gaps, the chevrons would be cut off or
// leave space at the right.
constexpr qreal kChevronGap = 3;
}

BaseSelector::BaseSelector(QWidget* parent) : ClickArea(parent) {
  setCursor(Qt::PointingHandCursor);
}

void BaseSelector::setCode(const QString& code) {
  if (code == _code) return;
  _code = code;
  _cache.invalidate();
  // The width follows the code, so the layout has to ask for the size hint again.
  updateGeometry();
  update();
}

qreal BaseSelector::ascent() const {
  // Gives the distance from the widget's top to the baseline, using its actual height. With height
  // 28, ascent 15 and descent 5 the result is 4 + 15 = 19. paintSelector draws at this same value,
  // so what others align to it matches the painted text.
  const QFontMetricsF metrics(S().baseCode);
  // The box is taller than the text to give the chevrons room; the text
  // sits centred in it.
  return (height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

QSize BaseSelector::sizeHint() const {
  const QFontMetricsF metrics(S().baseCode);
  const qreal chevron = S().theme.metrics.chevronSize;
  // The taller of text and chevrons sets the height, plus 8 spare: text 20 high and chevrons of 14
  // give 28.
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(_code) + kChevronGap + chevron)),
               static_cast<int>(std::ceil(std::max(metrics.ascent() + metrics.descent(), chevron) + 8)));
}

void BaseSelector::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) { paintSelector(painter); });
}

void BaseSelector::paintSelector(QPainter& painter) const {
  const auto& theme = S().theme;
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFontMetricsF metrics(S().baseCode);
  painter.setFont(S().baseCode);
  painter.setPen(c(theme.panel.accent));
  const qreal baseline = ascent();
  painter.drawText(QPointF(0, baseline), _code);
  const qreal chevron = theme.metrics.chevronSize;
  const qreal textWidth = metrics.horizontalAdvance(_code);
  // Centred on the capitals rather than on the whole line box.
  const qreal middle = baseline - metrics.capHeight() / 2;
  paintPanelIcon(painter, PanelIcon::chevronsUpDown,
                 QRectF(textWidth + kChevronGap, middle - chevron / 2, chevron, chevron), c(theme.panel.accent));
}

// ---------------------------------------------------------------------------

ExpressionInput::ExpressionInput(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFont(S().input);
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restartBlink(); });
  // Typing turns the caret on and starts its phase anew, so it does not vanish in the middle of an
  // edit.
  connect(this, &QLineEdit::textChanged, this, [this] { restartBlink(); });
}

qreal ExpressionInput::caretX() const {
  // Must use the same font and tabular flag as paintEvent, or the reported caret would drift from
  // the painted one.
  const TabularText line(S().input, text(), true);
  return line.edgeAt(cursorPosition()) - _scroll;
}

int ExpressionInput::positionAt(qreal x) const {
  // The scroll is added because x is relative to the widget and the edges are relative to the
  // start of the text.
  return TabularText(S().input, text(), true).boundaryNearest(x + _scroll);
}

void ExpressionInput::keepCaretVisible() {
  const TabularText line(S().input, text(), true);
  const qreal room = std::max<qreal>(width() - 2, 1);
  // A line that fits is shown from its start, which also drops a scroll left over from a longer
  // text.
  if (line.width() <= room) {
    _scroll = 0;
    return;
  }
  const qreal caret = line.edgeAt(cursorPosition());
  // Moves the view only when the caret has left it. With room 100 and scroll 80, a caret at 50
  // brings the scroll back to 50, while one at 120 changes nothing.
  if (caret - _scroll > room) _scroll = caret - room;
  if (caret - _scroll < 0) _scroll = caret;
  _scroll = std::clamp<qreal>(_scroll, 0, line.width() - room);
}

void ExpressionInput::paintEvent(QPaintEvent*) {
  const auto& style = S();
  const auto& theme = style.theme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Runs before any drawing, since it may change the scroll that the steps below subtract.
  keepCaretVisible();

  const QFontMetricsF metrics(style.input);
  const qreal lineHeight = metrics.ascent() + metrics.descent();
  const qreal top = (height() - lineHeight) / 2;
  const qreal baseline = top + metrics.ascent();

  if (text().isEmpty()) {
    if (!_hint.isEmpty()) {
      painter.setPen(c(theme.text.inputHint.color));
      TabularText(style.inputHint, _hint, false).draw(painter, QPointF(0, baseline));
    }
  } else {
    const TabularText line(style.input, text(), true);
    // The band is painted before the text so that the characters stay on top of it.
    if (hasSelectedText()) {
      const int from = selectionStart();
      const int to = from + static_cast<int>(selectedText().size());
      const QRectF band(QPointF(line.edgeAt(from) - _scroll, top),
                        QPointF(line.edgeAt(to) - _scroll, top + lineHeight));
      QColor highlight = c(theme.colors.primary);
      highlight.setAlphaF(0.35f);
      painter.fillRect(band, highlight);
    }
    painter.setPen(c(theme.text.input.color));
    line.draw(painter, QPointF(-_scroll, baseline));
  }

  if (hasFocus() && _caretOn) {
    // An empty field puts the caret at the left edge, where the hint also starts.
    const qreal x = text().isEmpty() ? 0 : caretX();
    painter.fillRect(QRectF(x, top, theme.metrics.caretWidth, lineHeight), c(theme.panel.accent));
  }
}

void ExpressionInput::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  // Focus comes first; focusInEvent then starts the blink before the caret is placed.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const int position = positionAt(event->position().x());
  if (event->modifiers() & Qt::ShiftModifier) {
    // The anchor stays where the last plain press put it, so repeated presses with Shift extend or
    // shrink one selection. A position left of the anchor gives a negative length.
    setSelection(_anchor, position - _anchor);
  } else {
    _anchor = position;
    setCursorPosition(position);
  }
  event->accept();
}

void ExpressionInput::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  // The selection is computed from the anchor on each move, so dragging back across it turns the
  // selection to the other side.
  setSelection(_anchor, positionAt(event->position().x()) - _anchor);
  event->accept();
}

void ExpressionInput::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    selectAll();
    event->accept();
    return;
  }
  QLineEdit::mouseDoubleClickEvent(event);
}

void ExpressionInput::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  restartBlink();
}

void ExpressionInput::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  _blink.stop();
  // The repaint removes the caret, which is drawn only while the field has focus.
  update();
}

void ExpressionInput::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (!_shownOnce) {
    // Only the first show takes the focus; later ones leave it where it is.
    _shownOnce = true;
    setFocus(Qt::OtherFocusReason);
  }
}

void ExpressionInput::restartBlink() {
  _caretOn = true;
  const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  // Without focus or with flashing turned off, the timer stops. The caret flag stays on, so a
  // focused field then shows a steady caret.
  if (hasFocus() && period > 0) {
    _blink.start(period, this);
  } else {
    _blink.stop();
  }
  update();
}

void ExpressionInput::timerEvent(QTimerEvent* event) {
  // Only the blink timer toggles the caret; timers of the base class are passed on below.
  if (event->timerId() == _blink.timerId()) {
    _caretOn = !_caretOn;
    update();
    return;
  }
  QLineEdit::timerEvent(event);
}

}  // namespace orvanta
