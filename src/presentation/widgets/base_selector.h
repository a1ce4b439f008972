#pragma once

#include <QString>

#include "presentation/widgets/click_area.h"
#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;

// The base currency's code with its chevrons; a click target.
class BaseSelector final : public ClickArea {
 public:
  explicit BaseSelector(const PanelStyle& style, QWidget* parent = nullptr);

  void setCode(const QString& code);
  const QString& code() const { return _code; }
  // Distance from the top edge to the code's baseline.
  qreal ascent() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PanelStyle& _style;
  QString _code;
  PaintCache _cache;
};

}  // namespace orvanta
