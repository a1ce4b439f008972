/*
 * Ties one ExpressionInput to Qt's accessibility tree through three bases: QAccessibleWidget for
 * its place, role and state, and two interfaces for reading and editing its text. Qt reaches those
 * two through interface_cast, so a further interface added here needs a case there as well. The
 * class has no fields of its own; the widget is the one holder of text, caret and selection.
 */
#pragma once

#include <QAccessibleWidget>

namespace orvanta {

class ExpressionInput;

// The expression input as a screen reader sees it: an editable text whose
// characters, words and sentences are found here rather than by Qt 6.4,
// whose own word query never returns at the end of a line.
class ExpressionInputAccessible final : public QAccessibleWidget,
                                        public QAccessibleTextInterface,
                                        public QAccessibleEditableTextInterface {
 public:
  explicit ExpressionInputAccessible(ExpressionInput* input);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessibleInterface* parent() const override;
  // Two overloads share this name: this one answers by kind (name, value), the one further down
  // cuts out a range of characters.
  QString text(QAccessible::Text kind) const override;
  void setText(QAccessible::Text kind, const QString& text) override;
  QAccessible::State state() const override;

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  // The three boundary queries write both offsets even when they find nothing; the start is then
  // negative and the string empty.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

  // QAccessibleEditableTextInterface
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int startOffset, int endOffset, const QString& text) override;

 private:
  // Const, yet it gives a mutable widget, because the queries and the edits both go through it.
  ExpressionInput& input() const;
};

}  // namespace orvanta
