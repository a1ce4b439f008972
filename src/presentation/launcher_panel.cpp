#include "presentation/launcher_panel.h"

#include <QMouseEvent>
#include <QTimer>

#include <utility>

#include "presentation/accessibility/panel_tree.h"
#include "presentation/startup_timing.h"

namespace orvanta {

LauncherPanel::LauncherPanel(const PanelStyle& style, ProviderContainer& container, Scheduler& scheduler,
                             Clipboard& clipboard, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _style(style), _onClose(std::move(onClose)) {
  installPanelAccessibility();
  _state = std::make_unique<LauncherPanelState>(*this, _style, container, scheduler, clipboard);
}

LauncherPanel::~LauncherPanel() {
  _state.reset();
  // The parts refer to _style, which would be gone before QWidget's own
  // destructor deleted them.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void LauncherPanel::paintEvent(QPaintEvent*) { notePainted(); }

void LauncherPanel::notePainted() {
  if (_framed) return;
  _framed = true;
  // Once more right after the first frame: the window may have been shown
  // and activated before the panel existed.
  QTimer::singleShot(kAfterFirstFrame, this, [this] {
    _firstFrameOut = true;
    if (!_state) return;
    _state->requestInputFocus();
    _state->tellRates(LauncherPanelState::RatesNews::wanted);
    if (auto afterFirstFrame = std::exchange(_afterFirstFrame, nullptr)) afterFirstFrame();
  });
}

void LauncherPanel::whenFirstFrameIsOut(std::function<void()> afterFirstFrame) {
  if (_firstFrameOut) return afterFirstFrame();
  _afterFirstFrame = std::move(afterFirstFrame);
}

void LauncherPanel::mousePressEvent(QMouseEvent* event) {
  // Reached only by clicks no inner control took.
  _state->requestInputFocus();
  event->accept();
}

}  // namespace orvanta
