#pragma once

#include <QString>
#include <QWidget>

namespace orvanta {

struct PanelStyle;
class BaseSelector;
class CopyButton;
class TextLine;

// The line with "=", the result, its copy control and the base selector,
// all on one baseline; only the result shrinks.
class ResultRow final : public QWidget {
 public:
  explicit ResultRow(const PanelStyle& style, QWidget* parent = nullptr);

  TextLine& equalsSign() { return *_equals; }
  TextLine& result() { return *_result; }
  CopyButton& copyButton() { return *_copy; }
  BaseSelector& baseSelector() { return *_base; }
  // Places the parts again after their content changed.
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TextLine* _equals;
  TextLine* _result;
  CopyButton* _copy;
  BaseSelector* _base;
  // The result and its currency as last told to a screen reader.
  QString _said;
};

}  // namespace orvanta
