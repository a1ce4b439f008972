#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {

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

}  // namespace orvanta
