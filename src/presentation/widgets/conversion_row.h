#pragma once

#include <QString>

#include <functional>

#include "presentation/widgets/click_area.h"
#include "presentation/widgets/paint_cache.h"

namespace orvanta {

struct PanelStyle;
class Badge;
class CopyButton;
class TextLine;

// One currency row of the list as drawn: badge, name, kind and amount, the
// rate's change under the amount where there is one, and a copy control
// while there is an amount. A click anywhere on it copies.
class ConversionRow final : public ClickArea {
 public:
  explicit ConversionRow(const PanelStyle& style, QWidget* parent = nullptr);

  struct Content {
    QString code;
    QString badge;
    bool emphasised = false;
    QString title;
    QString subtitle;
    // The rate is no longer current: the subtitle, which dates it, is drawn
    // in the accent colour.
    bool outdated = false;
    QString value;
    // How much the rate moved; empty for none.
    QString change;
    // The row's name for a screen reader (spokenRow, row_rules.h).
    QString spoken;
    // Present when the row has an amount: what a click on it does.
    std::function<void()> copy;
    bool copied = false;
  };
  void setContent(Content content);

  const QString& code() const { return _code; }
  bool isEmphasised() const { return _emphasised; }
  bool hasCopyControl() const;
  Badge& badge() { return *_badge; }
  TextLine& title() { return *_title; }
  TextLine& subtitle() { return *_subtitle; }
  TextLine& value() { return *_value; }
  TextLine& change() { return *_change; }
  // What the row says to a screen reader, as its name.
  const QString& spokenName() const { return _said; }
  CopyButton& copyButton() { return *_copy; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();

  const PanelStyle& _style;
  // The emphasised row's fill.
  CorneredShape _emphasis;
  QString _code;
  bool _emphasised = false;
  Badge* _badge;
  TextLine* _title;
  TextLine* _subtitle;
  TextLine* _value;
  TextLine* _change;
  CopyButton* _copy;
  // What the row last told a screen reader.
  QString _said;
};

}  // namespace orvanta
