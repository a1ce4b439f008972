#pragma once

#include <QString>
#include <QWidget>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;

// The 30 × 30 currency badge; the emphasised one has the gradient fill.
class Badge final : public QWidget {
 public:
  explicit Badge(const PanelStyle& style, QWidget* parent = nullptr);

  void setContent(const QString& text, bool emphasised);
  const QString& text() const { return _text; }
  bool isEmphasised() const { return _emphasised; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PanelStyle& _style;
  QString _text;
  bool _emphasised = false;
  PaintCache _cache;
};

}  // namespace orvanta
