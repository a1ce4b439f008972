#include "presentation/widgets/tabular_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace orvanta {

namespace {

bool isDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

struct DigitAdvances {
  std::array<qreal, 10> each{};
  qreal widest = 0;
};

// Digit advances depend on the font alone, never on what is shown, so they
// are kept per font for the life of the process.
const DigitAdvances& digitAdvancesOf(const QFont& font) {
  static QHash<QString, DigitAdvances> known;
  const QString key = font.key();
  auto it = known.find(key);
  if (it == known.end()) {
    const QFontMetricsF metrics(font);
    DigitAdvances advances;
    for (int d = 0; d < 10; ++d) {
      advances.each[static_cast<std::size_t>(d)] = metrics.horizontalAdvance(QString(QChar(u'0' + d)));
      advances.widest = std::max(advances.widest, advances.each[static_cast<std::size_t>(d)]);
    }
    it = known.insert(key, advances);
  }
  return *it;
}

// How far a character moves the pen when it follows `before` (or starts a
// run: `before` empty), as the font shapes them: the width of the pair less
// that of `before` alone, so the pair's kerning counts. Shaping here reaches
// no further than the neighbour, so adding these up gives what measuring
// every prefix whole would, in time linear in the length. Pairs repeat in
// any text and depend on the font alone, so they are kept per font, up to a
// bound that a long paste of varied text cannot grow past.
class PairAdvances {
 public:
  explicit PairAdvances(const QFont& font) : _metrics(font), _known(knownFor(font)) {}

  qreal after(std::optional<QChar> before, QChar ch) {
    const quint64 key = (before ? quint64(before->unicode()) + 1 : 0) << 16 | ch.unicode();
    if (const auto it = _known.constFind(key); it != _known.constEnd()) return *it;
    if (_known.size() >= kMaxKnown) _known.clear();
    qreal advance = _metrics.horizontalAdvance(QString(ch));
    if (before) {
      const QChar pair[] = {*before, ch};
      advance = _metrics.horizontalAdvance(QString(pair, 2)) - _metrics.horizontalAdvance(QString(*before));
    }
    _known.insert(key, advance);
    return advance;
  }

 private:
  static constexpr qsizetype kMaxKnown = 1 << 14;

  static QHash<quint64, qreal>& knownFor(const QFont& font) {
    static QHash<QString, QHash<quint64, qreal>> byFont;
    return byFont[font.key()];
  }

  QFontMetricsF _metrics;
  QHash<quint64, qreal>& _known;
};

// The glyphs of `text` as QPainter::drawText(origin, text) sets them, placed
// from the origin of its baseline. Shaping a piece costs far more than
// drawing its glyphs, and the same pieces (digits, operators, the hint, a
// label) come back on every paint: the caret blinks twice a second, and a
// summon repaints the whole panel. They are kept per font, up to a bound;
// a piece longer than a short run of characters is shaped each time.
class KeptGlyphs {
 public:
  static const QList<QGlyphRun>* of(const QFont& font, const QString& text) {
    if (text.size() > kMaxKeptLength) return nullptr;
    // Never destroyed: glyph runs hold font engines, which must not outlive
    // the application's font database at exit.
    static auto* byFont = new QHash<QString, QHash<QString, QList<QGlyphRun>>>();
    QHash<QString, QList<QGlyphRun>>& known = (*byFont)[font.key()];
    if (const auto it = known.constFind(text); it != known.constEnd()) return &*it;
    if (known.size() >= kMaxKept) known.clear();
    return &*known.insert(text, laidOut(font, text));
  }

 private:
  static constexpr qsizetype kMaxKeptLength = 64;
  static constexpr qsizetype kMaxKept = 512;

  static QList<QGlyphRun> laidOut(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // The layout's glyphs stand on a baseline at the line's ascent; moved
    // onto a baseline at 0 (an exact subtraction: both are the same value),
    // they land where drawText puts them.
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
      QList<QPointF> positions = run.positions();
      for (QPointF& position : positions) position.ry() -= line.ascent();
      run.setPositions(positions);
    }
    return runs;
  }
};

// Draws `text` in `font`, the painter's current font. Kept glyphs only
// where the painter maps to its device by whole pixels, as a widget's does
// on a screen of scale 1: under a scale, Qt rounds a glyph run's positions
// to a quarter of a pixel otherwise than drawText's, and glyphs would move.
void drawPiece(QPainter& painter, const QFont& font, QPointF origin, const QString& text) {
  const QTransform& device = painter.deviceTransform();
  const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
                           device.dy() == std::floor(device.dy());
  const QList<QGlyphRun>* glyphs = wholePixels ? KeptGlyphs::of(font, text) : nullptr;
  if (!glyphs) {
    painter.drawText(origin, text);
    return;
  }
  for (const QGlyphRun& run : *glyphs) painter.drawGlyphRun(origin, run);
}

}  // namespace

TabularText::TabularText(const QFont& font, QString text, bool tabular)
    : _font(font), _text(std::move(text)), _tabular(tabular) {
  _edges.reserve(_text.size() + 1);
  _edges.push_back(0);
  const QFontMetricsF metrics(_font);
  if (!_tabular) {
    // Only the whole width is needed for plain labels.
    _edges.push_back(metrics.horizontalAdvance(_text));
    return;
  }
  _cell = digitAdvancesOf(_font).widest;
  // Runs of other characters keep the font's kerning between their own
  // characters; a digit ends a run.
  PairAdvances pairs(_font);
  qreal x = 0;
  std::optional<QChar> before;
  for (const QChar ch : std::as_const(_text)) {
    if (isDigit(ch)) {
      x += _cell;
      before.reset();
    } else {
      x += pairs.after(before, ch);
      before = ch;
    }
    _edges.push_back(x);
  }
}

int TabularText::boundaryNearest(qreal x) const {
  int best = 0;
  for (int i = 1; i < _edges.size(); ++i) {
    if (std::abs(_edges[i] - x) < std::abs(_edges[best] - x)) best = i;
  }
  return best;
}

void TabularText::draw(QPainter& painter, QPointF origin) const {
  constexpr qreal kEverywhere = std::numeric_limits<qreal>::infinity();
  draw(painter, origin, -kEverywhere, kEverywhere);
}

void TabularText::draw(QPainter& painter, QPointF origin, qreal fromX, qreal toX) const {
  painter.setFont(_font);
  if (!_tabular) {
    drawPiece(painter, _font, origin, _text);
    return;
  }
  // A glyph's ink stays within a font size of its cell, so characters
  // farther out are left undrawn; for a long line that is nearly all.
  const qreal slack = QFontMetricsF(_font).height();
  const qreal left = fromX - slack - origin.x();
  const qreal right = toX + slack - origin.x();
  const auto shows = [&](int index) { return _edges[index + 1] >= left && _edges[index] <= right; };
  const auto& advances = digitAdvancesOf(_font);
  int i = 0;
  while (i < _text.size()) {
    if (isDigit(_text[i])) {
      const qreal own = advances.each[static_cast<std::size_t>(_text[i].unicode() - u'0')];
      if (shows(i)) {
        drawPiece(painter, _font, QPointF(origin.x() + _edges[i] + (_cell - own) / 2, origin.y()), QString(_text[i]));
      }
      ++i;
      continue;
    }
    int end = i;
    while (end < _text.size() && !isDigit(_text[end])) ++end;
    int first = i;
    while (first < end && !shows(first)) ++first;
    int last = end;
    while (last > first && !shows(last - 1)) --last;
    if (first < last) {
      qreal x = _edges[first];
      if (first > i) {
        // Drawn whole, the run would set this glyph further by its kerning
        // with the one before, which its edge, measured up to it, leaves out.
        x += _edges[first + 1] - _edges[first] - PairAdvances(_font).after(std::nullopt, _text[first]);
      }
      drawPiece(painter, _font, QPointF(origin.x() + x, origin.y()), _text.mid(first, last - first));
    }
    i = end;
  }
}

QString TabularText::elided(const QFont& font, const QString& text, qreal maxWidth, bool tabular) {
  if (TabularText(font, text, tabular).width() <= maxWidth) return text;
  static const QString ellipsis(QChar(0x2026));
  // Longest prefix that fits with the ellipsis after it.
  int low = 0;
  int high = static_cast<int>(text.size());
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (TabularText(font, text.left(mid) + ellipsis, tabular).width() <= maxWidth) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return text.left(low) + ellipsis;
}

}  // namespace orvanta
