#pragma once

#include <QAccessible>
#include <QString>

namespace orvanta {

// A piece of a text, from `start` to `end` (exclusive). An empty piece
// sits at the offset it was asked about; {-1, -1} answers an offset
// outside the text.
struct TextSpan {
  int start = -1;
  int end = -1;
  bool operator==(const TextSpan&) const = default;
};

enum class TextSide { before, at, after };

// The character, word, sentence or line of `text` at `offset` (0 to its
// length), or the one right before or after that: what a screen reader
// asks of a one-line text as the caret moves. Every boundary of the text
// is found once, in one pass, so that no query can loop; at the end of the
// text a character is empty while a word or sentence is the last one.
// Line, paragraph and no boundary give the whole text, which is one line.
TextSpan textSpan(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side);

}  // namespace orvanta
