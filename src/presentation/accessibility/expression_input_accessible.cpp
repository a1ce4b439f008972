/*
 * Answers questions about the expression input by asking the live widget each time, so no copy of
 * its text or caret can go stale. Offsets count QString positions, with the end exclusive. The
 * three boundary queries share one path: textSpan finds the span, then spanText cuts it out and
 * fills the two out-parameters. Changes of the text go through the widget's own selection, caret,
 * insert and del.
 */
#include "presentation/accessibility/expression_input_accessible.h"

#include <algorithm>

#include "presentation/accessibility/panel_tree.h"
#include "presentation/accessibility/text_boundaries.h"
#include "presentation/widgets/expression_input.h"

namespace orvanta {

namespace {

// A negative start means there is no such span: the offsets are still passed on as they are, and
// the text is empty. A span from 2 to 5 gives the three characters at 2, 3 and 4.
QString spanText(const QString& text, TextSpan span, int* startOffset, int* endOffset) {
  *startOffset = span.start;
  *endOffset = span.end;
  if (span.start < 0) return {};
  return text.mid(span.start, span.end - span.start);
}

}  // namespace

ExpressionInputAccessible::ExpressionInputAccessible(ExpressionInput* input)
    : QAccessibleWidget(input, QAccessible::EditableText) {}

ExpressionInput& ExpressionInputAccessible::input() const {
  // The cast holds because the constructor takes nothing but an ExpressionInput.
  return *static_cast<ExpressionInput*>(widget());
}

QAccessibleInterface* ExpressionInputAccessible::parent() const {
  // The Qt parent may be a widget that only lays others out, which the tree leaves out;
  // treeParentOf climbs past it.
  return treeParentOf(input());
}

void* ExpressionInputAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Each base sits at its own address in the object, so the pointer must be cast to the very
  // interface asked for before it becomes a void*.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString ExpressionInputAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return input().text();
  return QAccessibleWidget::text(kind);
}

void ExpressionInputAccessible::setText(QAccessible::Text kind, const QString& text) {
  if (kind != QAccessible::Value) return QAccessibleWidget::setText(kind, text);
  // As if typed: the calculator follows edits, not every change of text.
  input().selectAll();
  input().insert(text);
}

QAccessible::State ExpressionInputAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.selectableText = true;
  state.focusable = true;
  return state;
}

void ExpressionInputAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // There is one selection at most, with index 0; another index, or nothing selected, gives the
  // empty range 0 to 0.
  if (selectionIndex != 0 || !input().hasSelectedText()) return;
  *startOffset = input().selectionStart();
  *endOffset = input().selectionEnd();
}

int ExpressionInputAccessible::selectionCount() const {
  return input().hasSelectedText() ? 1 : 0;
}

void ExpressionInputAccessible::addSelection(int startOffset, int endOffset) {
  // With a single selection to offer, adding one replaces the one that stands.
  setSelection(0, startOffset, endOffset);
}

void ExpressionInputAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) input().deselect();
}

void ExpressionInputAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  // The widget takes a start and a length: offsets 3 to 7 become start 3, length 4.
  input().setSelection(startOffset, endOffset - startOffset);
}

int ExpressionInputAccessible::cursorPosition() const {
  return input().cursorPosition();
}

void ExpressionInputAccessible::setCursorPosition(int position) {
  input().setCursorPosition(position);
}

QString ExpressionInputAccessible::text(int startOffset, int endOffset) const {
  const QString text = input().text();
  // The start is clamped first, since it is the lower bound for the end. In a text of 5
  // characters, 3 to 9 gives 3 to 5, and 4 to 2 gives an empty string.
  startOffset = std::clamp(startOffset, 0, static_cast<int>(text.size()));
  endOffset = std::clamp(endOffset, startOffset, static_cast<int>(text.size()));
  return text.mid(startOffset, endOffset - startOffset);
}

QString ExpressionInputAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                    int* startOffset, int* endOffset) const {
  const QString text = input().text();
  return spanText(text, textSpan(text, offset, boundaryType, TextSide::before), startOffset, endOffset);
}

QString ExpressionInputAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                   int* startOffset, int* endOffset) const {
  const QString text = input().text();
  return spanText(text, textSpan(text, offset, boundaryType, TextSide::after), startOffset, endOffset);
}

QString ExpressionInputAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
  const QString text = input().text();
  return spanText(text, textSpan(text, offset, boundaryType, TextSide::at), startOffset, endOffset);
}

int ExpressionInputAccessible::characterCount() const {
  return static_cast<int>(input().text().size());
}

QRect ExpressionInputAccessible::characterRect(int offset) const {
  const QRectF box = input().characterBox(offset);
  // No box for this offset: an empty rectangle. Otherwise the box moves from the widget's
  // coordinates to the screen's, which accessibility clients use.
  if (box.isNull()) return {};
  return QRect(input().mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
}

int ExpressionInputAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = input().mapFromGlobal(point);
  // A point outside the input has no offset. Inside, x alone decides, as the text is one line.
  if (!input().rect().contains(local)) return -1;
  return input().positionAt(local.x());
}

void ExpressionInputAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The input scrolls to keep its caret in view.
  input().setCursorPosition(endIndex);
  // The start comes last, so the caret is left there and the beginning of the range is what stays
  // in view.
  input().setCursorPosition(startIndex);
}

// An offset equal to the length still counts, being the place after the last character; beyond it,
// or below 0, both ends are -1.
QString ExpressionInputAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One run of one look: the whole text.
  const int length = characterCount();
  *startOffset = offset < 0 || offset > length ? -1 : 0;
  *endOffset = offset < 0 || offset > length ? -1 : length;
  return {};
}

void ExpressionInputAccessible::deleteText(int startOffset, int endOffset) {
  input().setSelection(startOffset, endOffset - startOffset);
  input().del();
}

void ExpressionInputAccessible::insertText(int offset, const QString& text) {
  // insert works at the caret, so the caret has to move first.
  input().setCursorPosition(offset);
  input().insert(text);
}

void ExpressionInputAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  input().setSelection(startOffset, endOffset - startOffset);
  input().insert(text);
}

}  // namespace orvanta
