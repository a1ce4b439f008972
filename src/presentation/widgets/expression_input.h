#pragma once

#include <QBasicTimer>
#include <QLineEdit>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "presentation/widgets/tabular_text.h"

namespace orvanta {

struct PanelStyle;

// The expression input: a QLineEdit for editing, painted by us so that its
// digits are tabular, its hint has its own weight and its caret the accent
// colour and width.
class ExpressionInput final : public QLineEdit {
 public:
  // QLineEdit keeps every edit for undo for as long as it lives (about 40
  // bytes a keystroke), and the program types into this one line for as
  // long as it runs. After this many edits the history starts afresh, the
  // text and caret kept.
  static constexpr int undoHistoryLimit = 1000;

  explicit ExpressionInput(const PanelStyle& style, QWidget* parent = nullptr);

  void setHint(const QString& hint) {
    _hint = hint;
    _hintLine.reset();
    update();
  }
  const QString& hint() const { return _hint; }
  // Where the input's own wishes for the keyboard focus (a click, its first
  // show) go, so that its owner decides them in one place; unrouted, they
  // are dropped.
  void routeFocusRequests(std::function<void(Qt::FocusReason)> request) { _requestFocus = std::move(request); }
  // x of the caret relative to the widget, as painted.
  qreal caretX() const;
  // The box of character `index` as painted, relative to the widget.
  QRectF characterBox(int index) const;
  // The character boundary nearest to x (relative to the widget).
  int positionAt(qreal x) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // The text as painted, laid out again only when it changes: every paint,
  // caret blink and click measures the same line.
  const TabularText& line() const;
  void restartBlink();
  void keepCaretVisible();
  void restartUndoHistory();

  const PanelStyle& _style;
  QString _hint;
  mutable std::optional<TabularText> _line;
  std::optional<TabularText> _hintLine;
  qreal _scroll = 0;
  int _anchor = 0;
  bool _caretOn = true;
  bool _shownOnce = false;
  int _editsInHistory = 0;
  QBasicTimer _blink;
  std::function<void(Qt::FocusReason)> _requestFocus;
};

}  // namespace orvanta
