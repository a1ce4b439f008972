#include "presentation/widgets/conversion_row.h"

#include <QAccessible>

#include <algorithm>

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
  _badge = new Badge(style, this);
  _title = new TextLine(this);
  _subtitle = new TextLine(this);
  _value = new TextLine(this);
  _copy = new CopyButton(style, this);
  setFixedHeight(kRowHeight);
  _title->setElide(true);
  _subtitle->setElide(true);
  _value->setAlignRight(true);
}

bool ConversionRow::hasCopyControl() const {
  return !_copy->isHidden();
}

void ConversionRow::setContent(Content content) {
  const auto& text = _style.theme.text;
  _code = content.code;
  if (content.emphasised != _emphasised) {
    _emphasised = content.emphasised;
    update();
    if (QAccessible::isActive()) {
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
  const bool copyable = static_cast<bool>(content.copy);
  setAction(content.copy);
  _copy->setAction(std::move(content.copy));
  _copy->setCopied(content.copied);
  _copy->setVisible(copyable);
  setCursor(copyable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  layoutParts();

  const QString copyName = QStringLiteral("Copiar ") + content.title;
  if (_copy->accessibleName() != copyName) _copy->setAccessibleName(copyName);
  const QString said = QStringList{content.title, content.value, content.subtitle}.join(QStringLiteral(", "));
  if (said != _said) {
    _said = said;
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
  const int valueWidth = _value->sizeHint().width() + 1;
  _value->setGeometry(valueRight - valueWidth, (height() - _value->sizeHint().height()) / 2, valueWidth,
                      _value->sizeHint().height());
  const int textX = pad + side + static_cast<int>(metrics.badgeToTitleGap);
  const int textWidth = std::max(0, valueRight - valueWidth - 12 - textX);
  const int titleHeight = _title->sizeHint().height();
  const int subtitleHeight = _subtitle->sizeHint().height();
  const int block = titleHeight + 2 + subtitleHeight;
  const int top = (height() - block) / 2;
  _title->setGeometry(textX, top, textWidth, titleHeight);
  _subtitle->setGeometry(textX, top + titleHeight + 2, textWidth, subtitleHeight);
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
