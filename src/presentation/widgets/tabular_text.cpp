#include "presentation/widgets/tabular_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>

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
  // Runs of other characters are measured whole, so their kerning and
  // shaping stay as the font has them.
  int i = 0;
  qreal x = 0;
  while (i < _text.size()) {
    if (isDigit(_text[i])) {
      x += _cell;
      _edges.push_back(x);
      ++i;
      continue;
    }
    int end = i;
    while (end < _text.size() && !isDigit(_text[end])) ++end;
    const QStringView run = QStringView(_text).mid(i, end - i);
    for (int k = 1; k <= run.size(); ++k) _edges.push_back(x + metrics.horizontalAdvance(run.left(k).toString()));
    x = _edges.back();
    i = end;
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
  painter.setFont(_font);
  if (!_tabular) {
    painter.drawText(origin, _text);
    return;
  }
  const auto& advances = digitAdvancesOf(_font);
  int i = 0;
  while (i < _text.size()) {
    if (isDigit(_text[i])) {
      const qreal own = advances.each[static_cast<std::size_t>(_text[i].unicode() - u'0')];
      painter.drawText(QPointF(origin.x() + _edges[i] + (_cell - own) / 2, origin.y()), QString(_text[i]));
      ++i;
      continue;
    }
    int end = i;
    while (end < _text.size() && !isDigit(_text[end])) ++end;
    painter.drawText(QPointF(origin.x() + _edges[i], origin.y()), _text.mid(i, end - i));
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
