#pragma once

#include <QWidget>

#include <functional>

namespace orvanta {

// A clickable area: runs its action on a left click released inside it.
// Without an action it lets every press through to its parent.
class ClickArea : public QWidget {
 public:
  explicit ClickArea(QWidget* parent = nullptr);

  void setAction(std::function<void()> action) { _action = std::move(action); }
  bool hasAction() const { return static_cast<bool>(_action); }
  void click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> _action;
};

}  // namespace orvanta
