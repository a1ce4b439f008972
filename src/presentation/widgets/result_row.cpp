#include "presentation/widgets/result_row.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "presentation/accessibility/panel_tree.h"
#include "presentation/widgets/base_selector.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/panel_spacing.h"
#include "presentation/widgets/text_line.h"

namespace orvanta {

namespace {
constexpr int kResultRowHeight = 64;
}

ResultRow::ResultRow(const PanelStyle& style, QWidget* parent)
    : QWidget(parent),
      _equals(new TextLine(this)),
      _result(new TextLine(this)),
      _copy(new CopyButton(style, this)),
      _base(new BaseSelector(style, this)) {
  setFixedHeight(kResultRowHeight);
  _result->setElide(true);
  // The row says the result with its currency; "=" and the bare figure
  // would only repeat it.
  hideFromScreenReaders(*_equals);
  hideFromScreenReaders(*_result);
  _copy->setAccessibleName(QStringLiteral("Copiar resultado"));
}

void ResultRow::relayout() {
  constexpr int kEqualsGap = 10;
  constexpr int kCopyGap = 10;
  constexpr int kBaseGap = 12;
  const QFontMetricsF resultMetrics(_result->textFont());
  // The shared baseline: the result's line box centred in the row.
  const qreal baseline =
      std::round((height() - (resultMetrics.ascent() + resultMetrics.descent())) / 2 + resultMetrics.ascent());
  const auto placeText = [baseline](TextLine& line, int x, int width) {
    line.setGeometry(x, static_cast<int>(std::round(baseline - line.ascent())), width, line.sizeHint().height());
  };

  int left = kPadX;
  const int equalsWidth = _equals->sizeHint().width();
  placeText(*_equals, left, equalsWidth);
  left += equalsWidth + kEqualsGap;

  int right = width() - kPadX;
  const QSize baseSize = _base->sizeHint();
  right -= baseSize.width();
  _base->setGeometry(right, 0, baseSize.width(), baseSize.height());
  _base->move(right, static_cast<int>(std::round(baseline - _base->ascent())));
  right -= kBaseGap;

  if (!_copy->isHidden()) {
    const int side = _copy->width();
    // Centred on the result's capitals, which is where the eye reads it.
    const qreal middle = baseline - resultMetrics.capHeight() / 2;
    right -= side;
    _copy->move(right, static_cast<int>(std::round(middle - side / 2.0)));
    right -= kCopyGap;
  }
  placeText(*_result, left, std::max(0, std::min(_result->sizeHint().width() + 1, right - left)));

  const QString said = _result->text() + QLatin1Char(' ') + _base->code();
  if (said != _said) {
    // The first content is what the panel opens with, not a change.
    const bool first = _said.isNull();
    _said = said;
    noteSpokenChange(*this, !first);
  }
}

void ResultRow::resizeEvent(QResizeEvent*) {
  relayout();
}

}  // namespace orvanta
