#pragma once

#include <QWidget>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;
class CardOutline;

// The card: rounded Card fill holding the sections, with its outline drawn
// over everything so that no strip covers it.
class CardView final : public QWidget {
 public:
  CardView(const PanelStyle& style, QWidget* parent);

  // Puts the outline back on top after sections were added.
  void raiseOutline();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const PanelStyle& _style;
  CardOutline* _outline;
};

// A strip with a hairline along its top edge; one hairline high, it is a
// divider.
class HairlineStrip final : public QWidget {
 public:
  HairlineStrip(const PanelStyle& style, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PanelStyle& _style;
};

// The banner strip: Emphasis fill cut to the card's corners, hairline below.
class BannerStrip final : public QWidget {
 public:
  BannerStrip(const PanelStyle& style, CardView& card, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The corners it is cut to depend on where it sits in the card.
  void moveEvent(QMoveEvent* event) override;

 private:
  const PanelStyle& _style;
  CardView& _card;
  PaintCache _cache;
};

}  // namespace orvanta
