#include "presentation/accessibility/text_boundaries.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace orvanta {

namespace {

// 0, every boundary inside the text, and its length, in order.
std::vector<int> boundariesOf(const QString& text, QAccessible::TextBoundaryType boundary) {
  const int length = static_cast<int>(text.size());
  std::vector<int> found{0};
  QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
  switch (boundary) {
    case QAccessible::CharBoundary: type = QTextBoundaryFinder::Grapheme; break;
    case QAccessible::WordBoundary: type = QTextBoundaryFinder::Word; break;
    case QAccessible::SentenceBoundary: type = QTextBoundaryFinder::Sentence; break;
    default:
      if (length > 0) found.push_back(length);
      return found;
  }
  QTextBoundaryFinder finder(type, text);
  finder.toStart();
  // Each step moves forward or ends with -1; the count bounds it anyway.
  for (int steps = 0; steps <= length; ++steps) {
    const qsizetype next = finder.toNextBoundary();
    if (next <= found.back() || next > length) break;
    found.push_back(static_cast<int>(next));
  }
  if (found.back() != length) found.push_back(length);
  return found;
}

}  // namespace

TextSpan textSpan(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side) {
  const int length = static_cast<int>(text.size());
  if (offset < 0 || offset > length) return {};
  if (length == 0) return {0, 0};
  const std::vector<int> edges = boundariesOf(text, boundary);
  // The piece holding `offset`, as the index of its start in edges. At the
  // end of the text a character is the empty one after the last; a word,
  // sentence or line is the last one.
  const auto last = static_cast<int>(edges.size()) - 2;
  const bool pastLastCharacter = offset == length && boundary == QAccessible::CharBoundary;
  int index = last;
  if (offset < length) {
    index = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), offset) - edges.begin()) - 1;
  }
  const auto piece = [&edges](int i) { return TextSpan{edges[i], edges[i + 1]}; };
  switch (side) {
    case TextSide::at:
      return pastLastCharacter ? TextSpan{length, length} : piece(index);
    case TextSide::before:
      if (pastLastCharacter) return piece(last);
      return index > 0 ? piece(index - 1) : TextSpan{0, 0};
    case TextSide::after:
      if (pastLastCharacter) return {length, length};
      return index < last ? piece(index + 1) : TextSpan{length, length};
  }
  return {};
}

}  // namespace orvanta
