#pragma once

// Small painted widgets the launcher panel is made of. Each one is told
// what to show and paints exactly that; none keeps any other state.

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QBasicTimer>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <functional>

#include "presentation/widgets/panel_icons.h"

namespace orvanta {

// What a widget last painted, kept as a pixmap and drawn again as it is
// until the widget says its look changed or its size changes. Every show of
// the window repaints all of it, and shaping text, antialiasing paths and
// gradients cost far more than copying pixels.
class PaintCache {
 public:
  void invalidate() { _pixmap = QPixmap(); }
  // Paints `widget` from the cache, first filling the cache with what
  // `draw` paints on a transparent pixmap of the widget's size.
  template <class Draw>
  void paint(QWidget& widget, Draw&& draw) {
    if (!isCurrentFor(widget)) {
      begin(widget);
      {
        QPainter painter(&_pixmap);
        draw(painter);
      }
    }
    blit(widget);
  }

 private:
  bool isCurrentFor(const QWidget& widget) const;
  void begin(const QWidget& widget);
  void blit(QWidget& widget) const;

  QPixmap _pixmap;
};

// One line of text, optionally with tabular digits and cut with "…" when
// narrower than its text. Mouse presses pass through to the parent.
class TextLine final : public QWidget {
 public:
  explicit TextLine(QWidget* parent = nullptr);

  void setContent(const QString& text, const QFont& font, const QColor& color, bool tabular = false);
  void setElide(bool elide) {
    _elide = elide;
    _cache.invalidate();
  }
  void setAlignRight(bool right) {
    _alignRight = right;
    _cache.invalidate();
  }

  const QString& text() const { return _text; }
  const QColor& color() const { return _color; }
  const QFont& textFont() const { return _font; }
  // The text actually drawn at the current width.
  QString shownText() const;
  qreal naturalWidth() const { return _naturalWidth; }
  // Distance from the top edge to the baseline.
  qreal ascent() const { return _ascent; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QFont _font;
  QColor _color;
  PaintCache _cache;
  bool _tabular = false;
  bool _elide = false;
  bool _alignRight = false;
  qreal _naturalWidth = 0;
  qreal _ascent = 0;
  qreal _height = 0;
};

// A clickable area: runs its action on a left click released inside it.
class ClickArea : public QWidget {
 public:
  explicit ClickArea(QWidget* parent = nullptr);

  void setAction(std::function<void()> action) { _action = std::move(action); }
  bool hasAction() const { return static_cast<bool>(_action); }
  void click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _action;
};

// A 30 × 30 copy control; shows a check mark while copied.
class CopyButton final : public ClickArea {
 public:
  explicit CopyButton(QWidget* parent = nullptr);

  void setCopied(bool copied);
  bool isCopied() const { return _copied; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _copied = false;
  PaintCache _cache;
};

// An icon of a fixed size, optionally with a margin and an action.
class IconView final : public ClickArea {
 public:
  IconView(PanelIcon icon, qreal size, qreal margin, const QColor& color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PanelIcon _icon;
  qreal _size;
  QColor _color;
  PaintCache _cache;
};

// A text in a rounded box: key caps and the "ESC" pill.
class KeyCap final : public QWidget {
 public:
  struct Look {
    QFont font;
    QColor text;
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    qreal radius = 4;
    qreal paddingX = 6;
    qreal height = 20;
  };

  KeyCap(const QString& text, Look look, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintCap(QPainter& painter) const;

  QString _text;
  Look _look;
  PaintCache _cache;
};

// The 30 × 30 currency badge.
class Badge final : public QWidget {
 public:
  explicit Badge(QWidget* parent = nullptr);

  void setContent(const QString& text, bool emphasised);
  const QString& text() const { return _text; }
  bool isEmphasised() const { return _emphasised; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintBadge(QPainter& painter) const;

  QString _text;
  bool _emphasised = false;
  PaintCache _cache;
};

// The base currency's code with its chevrons; a click target.
class BaseSelector final : public ClickArea {
 public:
  explicit BaseSelector(QWidget* parent = nullptr);

  void setCode(const QString& code);
  const QString& code() const { return _code; }
  qreal ascent() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintSelector(QPainter& painter) const;

  QString _code;
  PaintCache _cache;
};

// The expression input: a QLineEdit for editing, painted by us so that its
// digits are tabular, its hint has its own weight and its caret the accent
// colour and width.
class ExpressionInput final : public QLineEdit {
 public:
  explicit ExpressionInput(QWidget* parent = nullptr);

  void setHint(const QString& hint) { _hint = hint; update(); }
  const QString& hint() const { return _hint; }
  // x of the caret relative to the widget, as painted.
  qreal caretX() const;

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
  int positionAt(qreal x) const;
  void restartBlink();
  void keepCaretVisible();

  QString _hint;
  qreal _scroll = 0;
  int _anchor = 0;
  bool _caretOn = true;
  bool _shownOnce = false;
  QBasicTimer _blink;
};

}  // namespace orvanta
