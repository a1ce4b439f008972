/*
 * Fills, lays out and paints one currency row made of child widgets. setContent is the way in: it
 * hands each child its text, gives the row and its copy button the same action, and then calls
 * layoutParts, which measures the children and so has to come after their texts are set. A resize
 * runs the same layout again with the texts as they are. The row itself paints only the emphasised
 * fill; the rest is drawn by its children.
 */
#include "presentation/widgets/conversion_row.h"

#include <QAccessible>

#include <algorithm>
#include <cmath>

#include "presentation/accessibility/panel_tree.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"
#include "presentation/widgets/badge.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/panel_spacing.h"
#include "presentation/widgets/text_line.h"

namespace orvanta {

namespace {
constexpr int kRowHeight = 52;
}

ConversionRow::ConversionRow(const PanelStyle& style, QWidget* parent)
    : ClickArea(parent),
      _style(style),
      _emphasis(CorneredShape::roundedFill(style.theme.metrics.rowRadius, qColor(style.theme.panel.emphasis))) {
  // The row is the parent of these widgets and deletes them, so the plain pointers stay valid for
  // as long as it lives.
  _badge = new Badge(style, this);
  _title = new TextLine(this);
  _subtitle = new TextLine(this);
  _value = new TextLine(this);
  _change = new TextLine(this);
  _copy = new CopyButton(style, this);
  setFixedHeight(kRowHeight);
  // Title and subtitle get the width the right-hand texts leave them, which may be too little; the
  // amount and the change get the width they ask for.
  _title->setElide(true);
  _subtitle->setElide(true);
  _value->setAlignRight(true);
  _change->setAlignRight(true);
}

bool ConversionRow::hasCopyControl() const {
  // isHidden rather than isVisible: the answer then holds for the control itself, even while the
  // row or its window is not on screen.
  return !_copy->isHidden();
}

void ConversionRow::setContent(Content content) {
  const auto& text = _style.theme.text;
  _code = content.code;
  if (content.emphasised != _emphasised) {
    _emphasised = content.emphasised;
    update();
    if (QAccessible::isActive()) {
      // The event names which states changed, not their new values, so selected is set here even
      // when the row has just lost its emphasis. _emphasised is updated first, so whoever asks the
      // row in response gets the new value.
      QAccessible::State selected;
      selected.selected = true;
      QAccessibleStateChangeEvent changed(this, selected);
      QAccessible::updateAccessibility(&changed);
    }
  }
  _badge->setContent(content.badge, content.emphasised);
  _title->setContent(content.title, _style.rowTitle, qColor(text.rowTitle.color));
  _subtitle->setContent(content.subtitle, _style.rowSubtitle,
                        qColor(content.outdated ? _style.theme.panel.accent : text.rowSubtitle.color));
  _value->setContent(content.value, _style.rowValue, qColor(text.rowValue.color), true);
  _change->setContent(content.change, _style.rowChange, qColor(text.rowChange.color), true);
  // While hidden, the line keeps its old geometry, as layoutParts returns before placing an empty
  // change.
  _change->setVisible(!content.change.isEmpty());
  // Read before content.copy is moved into the button below, after which it no longer tells
  // whether there was an action.
  const bool copyable = static_cast<bool>(content.copy);
  // An empty action clears the previous one, and clicks on the row then pass to its parent.
  setAction(content.copy);
  _copy->setAction(std::move(content.copy));
  _copy->setCopied(content.copied);
  _copy->setVisible(copyable);
  setCursor(copyable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  layoutParts();

  const QString copyName = QStringLiteral("Copiar ") + content.title;
  if (_copy->accessibleName() != copyName) _copy->setAccessibleName(copyName);
  // The name is stored before the change is announced, so spokenName() already gives the new text,
  // and an unchanged name announces nothing.
  if (content.spoken != _said) {
    _said = std::move(content.spoken);
    noteSpokenChange(*this, false);
  }
}

void ConversionRow::layoutParts() {
  const auto& metrics = _style.theme.metrics;
  const int pad = kRowInset;
  const int side = static_cast<int>(metrics.badgeSize);
  _badge->setGeometry(pad, (height() - side) / 2, side, side);
  // The copy control's place is kept even when it is absent, so that every
  // row's value ends at the same x.
  const int copyX = width() - pad - static_cast<int>(metrics.copyControlSize);
  _copy->setGeometry(copyX, (height() - side) / 2, side, side);
  const int valueRight = copyX - static_cast<int>(metrics.valueToCopyGap);
  const QSize valueSize = _value->sizeHint();
  const int valueWidth = valueSize.width() + 1;

  const int textX = pad + side + static_cast<int>(metrics.badgeToTitleGap);
  const int titleHeight = _title->sizeHint().height();
  const int subtitleHeight = _subtitle->sizeHint().height();
  // The two lines are centred as one block with 2 pixels between them: heights of 18 and 15 make
  // 35, so in a row of 52 the title starts at 17 / 2 = 8 and the subtitle at 28.
  const int block = titleHeight + 2 + subtitleHeight;
  const int top = (height() - block) / 2;
  const int titleY = top;
  const int subtitleY = top + titleHeight + 2;
  // Keeps 12 pixels clear before the right-hand text and never goes below zero: with textX at 54,
  // a right edge of 300 leaves 234, and one of 60 leaves 0 instead of -6.
  const auto widthBefore = [textX](int right) { return std::max(0, right - 12 - textX); };

  if (_change->text().isEmpty()) {
    _value->setGeometry(valueRight - valueWidth, (height() - valueSize.height()) / 2, valueWidth,
                        valueSize.height());
    _title->setGeometry(textX, titleY, widthBefore(valueRight - valueWidth), titleHeight);
    _subtitle->setGeometry(textX, subtitleY, widthBefore(valueRight - valueWidth), subtitleHeight);
    return;
  }
  // With a change the right side reads as two lines beside the two on the
  // left: the amount on the title's baseline, the change on the
  // subtitle's, each line as wide as its own right-hand text leaves it.
  const QSize changeSize = _change->sizeHint();
  const int changeWidth = changeSize.width() + 1;
  // Fonts of different sizes line up by ascent, not by top edge: a title ascent of 14 and a value
  // ascent of 15.6 give -1.6, rounded to -2, so the value starts 2 pixels higher.
  const int valueY = titleY + static_cast<int>(std::lround(_title->ascent() - _value->ascent()));
  const int changeY = subtitleY + static_cast<int>(std::lround(_subtitle->ascent() - _change->ascent()));
  _value->setGeometry(valueRight - valueWidth, valueY, valueWidth, valueSize.height());
  _change->setGeometry(valueRight - changeWidth, changeY, changeWidth, changeSize.height());
  _title->setGeometry(textX, titleY, widthBefore(valueRight - valueWidth), titleHeight);
  _subtitle->setGeometry(textX, subtitleY, widthBefore(valueRight - changeWidth), subtitleHeight);
}

void ConversionRow::resizeEvent(QResizeEvent*) {
  layoutParts();
}

// Only its corners are kept: a pixmap of the row's size would hold 87 KB to
// save a single rounded fill.
void ConversionRow::paintEvent(QPaintEvent*) {
  if (!_emphasised) return;
  QPainter painter(this);
  _emphasis.paint(painter, rect());
}

}  // namespace orvanta
