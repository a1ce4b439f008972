#pragma once

#include <QColor>

#include "presentation/widgets/click_area.h"
#include "presentation/widgets/paint_cache.h"
#include "presentation/widgets/panel_icons.h"

namespace orvanta {

// An icon of a fixed size, optionally with a margin and an action.
class IconView final : public ClickArea {
 public:
  IconView(PanelIcon icon, qreal size, qreal margin, const QColor& color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelIcon _icon;
  qreal _size;
  QColor _color;
  PaintCache _cache;
};

}  // namespace orvanta
