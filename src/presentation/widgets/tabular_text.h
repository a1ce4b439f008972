#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QVector>

class QPainter;

namespace orvanta {

// One line of text in which every ASCII digit takes the same advance, the
// widest digit's, so that columns of amounts line up. Qt 6.4 cannot ask a
// font for its "tnum" feature, so digits are set in equal cells instead,
// each glyph centred in its cell; other characters keep their own advance.
class TabularText {
 public:
  // `tabular` false lays the text out as the font would.
  TabularText(const QFont& font, QString text, bool tabular = true);

  qreal width() const { return _edges.back(); }
  // x of the left edge of character `index` (0 to size: the right end).
  // Plain (non-tabular) lines keep only their two ends.
  qreal edgeAt(int index) const { return _edges[index]; }
  // Index of the character boundary nearest to x.
  int boundaryNearest(qreal x) const;

  // Draws the line with its left end at `origin.x` and its baseline at
  // `origin.y`, in the painter's current pen.
  void draw(QPainter& painter, QPointF origin) const;
  // The same, leaving out what lies outside fromX to toX (painter's x).
  void draw(QPainter& painter, QPointF origin, qreal fromX, qreal toX) const;

  // The text cut at the end with "…" so that it fits `maxWidth`; the text
  // itself when it already fits.
  static QString elided(const QFont& font, const QString& text, qreal maxWidth, bool tabular);

 private:
  QFont _font;
  QString _text;
  bool _tabular;
  qreal _cell = 0;
  QVector<qreal> _edges;  // size + 1 entries when tabular
};

}  // namespace orvanta
