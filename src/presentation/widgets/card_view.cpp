#include "presentation/widgets/card_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "presentation/accessibility/panel_tree.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta {

namespace {

// The card's rounded outline in the coordinates of `widget`, one of its
// descendants, so that full-width strips can be clipped to the corners.
QPainterPath cardShapeIn(const PanelStyle& style, const QWidget& card, const QWidget& widget) {
  QPainterPath path;
  const QPoint offset = widget.mapTo(&card, QPoint(0, 0));
  const qreal radius = style.theme.metrics.cardRadius;
  path.addRoundedRect(QRectF(card.rect()).translated(-offset), radius, radius);
  return path;
}

void paintHairline(const PanelStyle& style, QPainter& painter, qreal y, qreal width) {
  painter.fillRect(QRectF(0, y, width, style.theme.metrics.hairlineWidth), qColor(style.theme.panel.hairline));
}

}  // namespace

// The outline drawn over everything; clicks pass through it.
class CardOutline final : public QWidget {
 public:
  CardOutline(const PanelStyle& style, QWidget* parent)
      : QWidget(parent),
        _shape(CorneredShape::roundedOutline(style.theme.metrics.cardRadius, style.theme.metrics.hairlineWidth,
                                             qColor(style.theme.panel.hairline))) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromScreenReaders(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    _shape.paint(painter, rect());
  }

 private:
  CorneredShape _shape;
};

// One colour at one opacity over the whole card; clicks pass through it.
class CardVeil final : public QWidget {
 public:
  CardVeil(QWidget* parent, const std::function<void()>& painted) : QWidget(parent), _painted(painted) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromScreenReaders(*this);
  }

  void setColour(const QColor& colour) {
    if (colour == _colour) return;
    _colour = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), _colour);
    if (_painted) _painted();
  }

 private:
  const std::function<void()>& _painted;
  QColor _colour;
};

CardView::CardView(const PanelStyle& style, QWidget* parent)
    : QWidget(parent),
      _fill(CorneredShape::roundedFill(style.theme.metrics.cardRadius, qColor(style.theme.panel.card))),
      _outline(new CardOutline(style, this)) {}

void CardView::raiseOutline() {
  _outline->raise();
}

void CardView::standOn(const QColor& behind) {
  if (!_fill.setBackdrop(behind)) return;
  setAttribute(Qt::WA_OpaquePaintEvent);
  update();
}

// Only its corners are kept: a pixmap of the card's size would hold about
// 1 MB (440 × 540 × 4 bytes) to save a single fill.
void CardView::paintEvent(QPaintEvent*) {
  {
    QPainter painter(this);
    _fill.paint(painter, rect());
  }
  if (_painted) _painted();
}

void CardView::resizeEvent(QResizeEvent*) {
  _outline->setGeometry(rect());
  _outline->raise();
  if (_veil) {
    _veil->setGeometry(rect());
    _veil->raise();
  }
}

void CardView::setOpacityOver(qreal opacity, const QColor& behind) {
  if (opacity >= 1) {
    delete std::exchange(_veil, nullptr);
    return;
  }
  if (!_veil) {
    _veil = new CardVeil(this, _painted);
    _veil->setGeometry(rect());
    _veil->show();
  }
  // Above whatever was added since.
  _veil->raise();
  // Opaque at 0: Qt then draws nothing of the card under it, so that a
  // first frame at 0 costs no more than the page behind it.
  _veil->setAttribute(Qt::WA_OpaquePaintEvent, opacity <= 0);
  QColor veil = behind;
  veil.setAlphaF(float(1 - std::clamp(opacity, qreal(0), qreal(1))));
  _veil->setColour(veil);
}

HairlineStrip::HairlineStrip(const PanelStyle& style, QWidget* parent) : QWidget(parent), _style(style) {}

void HairlineStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintHairline(_style, painter, 0, width());
}

BannerStrip::BannerStrip(const PanelStyle& style, CardView& card, QWidget* parent)
    : QWidget(parent), _style(style), _card(card) {}

void BannerStrip::paintEvent(QPaintEvent*) {
  _cache.paint(*this, [this](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(cardShapeIn(_style, _card, *this));
    painter.fillRect(rect(), qColor(_style.theme.panel.emphasis));
    painter.setClipping(false);
    paintHairline(_style, painter, height() - _style.theme.metrics.hairlineWidth, width());
  });
}

void BannerStrip::moveEvent(QMoveEvent*) {
  _cache.invalidate();
}

}  // namespace orvanta
