#pragma once

#include "presentation/widgets/click_area.h"
#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;

// A 30 × 30 copy control; shows a check mark while copied.
class CopyButton final : public ClickArea {
 public:
  explicit CopyButton(const PanelStyle& style, QWidget* parent = nullptr);

  void setCopied(bool copied);
  bool isCopied() const { return _copied; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PanelStyle& _style;
  bool _copied = false;
  PaintCache _cache;
};

}  // namespace orvanta
