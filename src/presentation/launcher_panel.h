#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "presentation/launcher_panel_state.h"
#include "presentation/theme/panel_style.h"

namespace orvanta {

class Clipboard;
class ProviderContainer;
class Scheduler;

// The launcher's one screen: the expression input, its result in the base
// currency and the other five currencies as today's rates or as
// equivalents, inside a rounded dark card.
class LauncherPanel final : public QWidget {
 public:
  LauncherPanel(const PanelStyle& style, ProviderContainer& container, Scheduler& scheduler, Clipboard& clipboard,
                std::function<void()> onClose, QWidget* parent = nullptr);
  ~LauncherPanel() override;

  LauncherPanelState& state() { return *_state; }
  const std::function<void()>& onClose() const { return _onClose; }

  // Runs `afterFirstFrame` once, right after the panel's first frame is on
  // screen, or at once if that is already past: for work that can wait
  // until the user sees the panel.
  void whenFirstFrameIsOut(std::function<void()> afterFirstFrame);
  // Told by every paint of the panel or of a part of it: a part may cover
  // the whole panel, so that the panel itself is not painted.
  void notePainted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The panel's own copy, which the state and every part refer to.
  const PanelStyle _style;
  std::function<void()> _onClose;
  std::unique_ptr<LauncherPanelState> _state;
  bool _framed = false;
  bool _firstFrameOut = false;
  std::function<void()> _afterFirstFrame;
};

}  // namespace orvanta
