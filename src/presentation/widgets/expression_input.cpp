/*
 * Lets QLineEdit keep the text, caret and selection while painting and mouse hits go through a
 * separate tabular layout. A text change drops that layout and line() rebuilds it on demand, so
 * drawing, caret and clicks measure the same edges. Each paint first settles the horizontal
 * scroll, which then converts between text and widget coordinates. Focus, typing and caret moves
 * restart the blink, and a running edit count renews the undo history.
 */
#include "presentation/widgets/expression_input.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/tabular_text.h"

namespace orvanta {

ExpressionInput::ExpressionInput(const PanelStyle& style, QWidget* parent) : QLineEdit(parent), _style(style) {
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setFont(style.input);
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restartBlink(); });
  connect(this, &QLineEdit::textChanged, this, [this] {
    // The old layout must go before the next measurement, or caret and clicks would use the edges
    // of the previous text.
    _line.reset();
    restartBlink();
  });
  connect(this, &QLineEdit::textEdited, this, [this] {
    // QLineEdit emits textEdited for user edits and not for setText, so the restart does not count
    // itself. With a limit of 1000, the thousandth edit zeroes the count and queues one restart.
    if (++_editsInHistory < undoHistoryLimit) return;
    _editsInHistory = 0;
    // Queued: the line control is still finishing the edit.
    QMetaObject::invokeMethod(this, &ExpressionInput::restartUndoHistory, Qt::QueuedConnection);
  });
}

void ExpressionInput::restartUndoHistory() {
  // It runs right after an edit, which leaves no selection.
  const int cursor = cursorPosition();
  // Setting the text, the same text, is what clears QLineEdit's history.
  setText(text());
  // setText moves the caret to the end, so the saved position has to be put back.
  setCursorPosition(cursor);
}

const TabularText& ExpressionInput::line() const {
  if (!_line) _line.emplace(_style.input, text(), true);
  return *_line;
}

qreal ExpressionInput::caretX() const {
  return line().edgeAt(cursorPosition()) - _scroll;
}

int ExpressionInput::positionAt(qreal x) const {
  // Undoes the shift in caretX: with a scroll of 80, a click at x 20 looks up text position 100.
  return line().boundaryNearest(x + _scroll);
}

QRectF ExpressionInput::characterBox(int index) const {
  const TabularText& shown = line();
  // Past this check index + 1 is at most the text length, so both edges of the box exist.
  if (index < 0 || index >= text().size()) return {};
  const QFontMetricsF metrics(_style.input);
  const qreal lineHeight = metrics.ascent() + metrics.descent();
  const qreal top = (height() - lineHeight) / 2;
  return QRectF(QPointF(shown.edgeAt(index) - _scroll, top), QPointF(shown.edgeAt(index + 1) - _scroll, top + lineHeight));
}

void ExpressionInput::keepCaretVisible() {
  const TabularText& shown = line();
  // Two pixels stay free at the right for the caret; the minimum of 1 keeps the room positive in a
  // very narrow widget.
  const qreal room = std::max<qreal>(width() - 2, 1);
  if (shown.width() <= room) {
    _scroll = 0;
    return;
  }
  const qreal caret = shown.edgeAt(cursorPosition());
  // Scrolls just far enough. With room 100, text 250 wide, the caret at 180 and no scroll, the
  // scroll becomes 80. The clamp below then limits it to 150, so no gap opens after the text when
  // it shrinks.
  if (caret - _scroll > room) _scroll = caret - room;
  if (caret - _scroll < 0) _scroll = caret;
  _scroll = std::clamp<qreal>(_scroll, 0, shown.width() - room);
}

void ExpressionInput::paintEvent(QPaintEvent*) {
  const auto& theme = _style.theme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The scroll has to be settled first, because the selection band, the text and the caret below
  // are all placed with it.
  keepCaretVisible();

  const QFontMetricsF metrics(_style.input);
  const qreal lineHeight = metrics.ascent() + metrics.descent();
  const qreal top = (height() - lineHeight) / 2;
  const qreal baseline = top + metrics.ascent();

  if (text().isEmpty()) {
    if (!_hint.isEmpty()) {
      painter.setPen(qColor(theme.text.inputHint.color));
      if (!_hintLine) _hintLine.emplace(_style.inputHint, _hint, false);
      _hintLine->draw(painter, QPointF(0, baseline));
    }
  } else {
    const TabularText& shown = line();
    if (hasSelectedText()) {
      const int from = selectionStart();
      const int to = selectionEnd();
      const QRectF band(QPointF(shown.edgeAt(from) - _scroll, top),
                        QPointF(shown.edgeAt(to) - _scroll, top + lineHeight));
      QColor highlight = qColor(theme.colors.primary);
      highlight.setAlphaF(0.35f);
      painter.fillRect(band, highlight);
    }
    painter.setPen(qColor(theme.text.input.color));
    shown.draw(painter, QPointF(-_scroll, baseline), 0, width());
  }

  if (hasFocus() && _caretOn) {
    const qreal x = text().isEmpty() ? 0 : caretX();
    painter.fillRect(QRectF(x, top, theme.metrics.caretWidth, lineHeight), qColor(theme.panel.accent));
  }
}

void ExpressionInput::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  if (!hasFocus() && _requestFocus) _requestFocus(Qt::MouseFocusReason);
  const int position = positionAt(event->position().x());
  if (event->modifiers() & Qt::ShiftModifier) {
    // A negative length selects leftwards: anchor 5 and position 2 give -3, with the caret at 2.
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
  update();
}

void ExpressionInput::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  // Later shows ask for no focus; the flag is set even when no request is routed.
  if (!_shownOnce) {
    _shownOnce = true;
    if (_requestFocus) _requestFocus(Qt::OtherFocusReason);
  }
}

void ExpressionInput::restartBlink() {
  _caretOn = true;
  // The flash time covers a whole on and off cycle, so 1000 ms gives 500 ms per phase. Zero means
  // no blinking: the timer stops and the caret stays on.
  const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && period > 0) {
    _blink.start(period, this);
  } else {
    _blink.stop();
  }
  update();
}

void ExpressionInput::timerEvent(QTimerEvent* event) {
  if (event->timerId() == _blink.timerId()) {
    _caretOn = !_caretOn;
    update();
    return;
  }
  // Other timers belong to QLineEdit and must reach it.
  QLineEdit::timerEvent(event);
}

}  // namespace orvanta
