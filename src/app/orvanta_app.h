#pragma once

#include <functional>

class QWidget;

namespace orvanta {

class Clipboard;
class LauncherPanel;
class ProviderContainer;
class Scheduler;

// The root of the user interface: applies the one dark theme, titles the
// application and fills the launcher window with its single page, whose
// whole body is the launcher panel.
class OrvantaApp {
 public:
  OrvantaApp() = default;

  // Process-wide Qt settings that keep the hidden program asleep: Qt's
  // global thread pool keeps its threads, its shared pixmap cache takes
  // nothing. Called once, right after the QApplication is made.
  static void settleProcess();

  // Fills `window` (already shown or not) with the page and returns the
  // panel in it, which the window owns. `onClose` hides the window.
  LauncherPanel& mount(QWidget& window, ProviderContainer& container, Scheduler& scheduler, Clipboard& clipboard,
                       std::function<void()> onClose) const;
};

}  // namespace orvanta
