#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "presentation/widgets/paint_cache.h"

namespace orvanta {

// A text in a rounded box: key caps and the "ESC" pill.
class KeyCap final : public QWidget {
 public:
  struct Look {
    QFont font;
    QColor text;
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    qreal radius = 4;
    qreal paddingX = 6;
    qreal height = 20;
  };

  KeyCap(const QString& text, Look look, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  // Resizes the cap to the new text.
  void setText(const QString& text);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  Look _look;
  PaintCache _cache;
};

}  // namespace orvanta
