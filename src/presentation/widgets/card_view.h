#pragma once

#include <QWidget>

#include <functional>
#include <utility>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;
class CardOutline;
class CardVeil;

// The card: rounded Card fill holding the sections, with its outline drawn
// over everything so that no strip covers it.
class CardView final : public QWidget {
 public:
  CardView(const PanelStyle& style, QWidget* parent);

  // Puts the outline back on top after sections were added.
  void raiseOutline();

  // The opaque colour the card sits on, the only thing behind it. The card
  // then paints every pixel of its rectangle itself, its corners over that
  // colour, and what is behind it is not painted at all.
  void standOn(const QColor& behind);

  // Shows the card, outline and all, at `opacity` over `behind`, the
  // opaque colour the card sits on: a veil of that colour at 1 - opacity
  // drawn over everything. That gives the pixels the card would have
  // drawn at that opacity, without an offscreen copy of the whole card.
  // At 0 the card is not drawn at all; at 1 the veil is gone.
  void setOpacityOver(qreal opacity, const QColor& behind);
  bool isVeiled() const { return _veil != nullptr; }
  // Called on every paint of the card or of its veil: fully veiled, the
  // veil is all of the card that paints.
  void setPaintObserver(std::function<void()> observer) { _painted = std::move(observer); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CorneredShape _fill;
  CardOutline* _outline;
  CardVeil* _veil = nullptr;
  std::function<void()> _painted;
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
