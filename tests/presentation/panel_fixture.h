#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QVariantAnimation>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/prefs.h"
#include "fixture_rates.h"
#include "domain/failures.h"
#include "platform/desktop/clipboard.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/calc_provider.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/providers/wall_clock_provider.h"
#include "presentation/theme/panel_style.h"
#include "presentation/widgets/badge.h"
#include "presentation/widgets/base_selector.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/result_row.h"
#include "presentation/widgets/text_line.h"

namespace orvanta::testing {

class FakeClipboard final : public Clipboard {
 public:
  void setText(const std::string& utf8) override { writes.push_back(utf8); }
  std::vector<std::string> writes;
};

enum class Rates { loading, snapshot, failed };

inline const char* nameOf(Rates rates) {
  switch (rates) {
    case Rates::loading:
      return "loading";
    case Rates::snapshot:
      return "snapshot";
    case Rates::failed:
      return "failed";
  }
  return "?";
}

// Completes the rates value only when `open` is emitted on it.
class Gate final : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// A panel in a window of the launcher's size, over a container whose rates
// are under the test's control.
class PanelTest : public ::testing::Test {
 protected:
  void start(Rates rates, const std::string& base = "USDT") {
    if (base != "USDT") (void)store->writeString("base_code", base);
    start({ratesOverride(rates)});
  }

  // How the panel meets its window.
  enum class Mount {
    // Put in before the window shows, as the program does; the first frame
    // is out when start() returns.
    beforeShow,
    // Put into a window already shown; nothing of it drawn yet.
    intoShownWindow,
  };

  // The panel over the test's store and wall clock and `rates`, overrides
  // that give the rates in place of the fixture's.
  void start(std::vector<Override> rates, Mount mount = Mount::beforeShow) {
    std::vector<Override> overrides{sharedPreferencesProvider.fixedTo(store)};
    for (auto& o : rates) overrides.push_back(std::move(o));
    if (wallClock) overrides.push_back(wallClockProvider.fixedTo(*wallClock));
    _container = std::make_unique<ProviderContainer>(scheduler, std::move(overrides));
    window = std::make_unique<QWidget>();
    window->resize(440, 540);
    if (mount == Mount::intoShownWindow) {
      window->show();
      QApplication::processEvents();
    }
    panel = new LauncherPanel(style, *_container, scheduler, clipboard, [this] { ++closes; }, window.get());
    panel->resize(440, 540);
    if (mount == Mount::intoShownWindow) {
      panel->show();
      return;
    }
    window->show();
    QApplication::processEvents();
  }

  void stop() {
    window.reset();
    panel = nullptr;
  }

  void TearDown() override {
    stop();
    // A fetch still held open would never end, and its coroutine frames
    // would leak; let it end now that nothing listens.
    if (gate) emit gate->opened();
    QApplication::processEvents();
  }

  Override ratesOverride(Rates rates) {
    switch (rates) {
      case Rates::snapshot:
        return ratesFetchedBy(
            [rates = snapshot]() -> QCoro::Task<RatesSnapshot> { co_return rates; });
      case Rates::failed:
        // A defect is not retried, so the value fails at once.
        return ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> {
          throw ProgramDefect("rates unavailable");
          co_return RatesSnapshot{};
        });
      case Rates::loading:
        break;
    }
    return ratesFetchedBy([gate = gate.get()]() -> QCoro::Task<RatesSnapshot> {
      co_await qCoro(gate, &Gate::opened);
      co_return fixtureSnapshot();
    });
  }

  ProviderContainer& container() { return *_container; }
  LauncherPanelState& state() { return panel->state(); }
  ExpressionInput& input() { return state().input(); }

  // Types as the user would, so that the input reports an edit.
  void type(const QString& text) {
    input().selectAll();
    input().del();
    for (const QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&input(), &press);
    }
  }

  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&input(), &event);
  }

  // Runs the card's fade-in to its end at once.
  void endFadeIn() {
    for (auto* fade : state().findChildren<QVariantAnimation*>()) fade->setCurrentTime(fade->totalDuration());
    ASSERT_FALSE(state().isFadingIn());
  }

  ConversionRow& row(const std::string& code) {
    for (auto* r : state().rows()) {
      if (r->code() == QString::fromStdString(code)) return *r;
    }
    ADD_FAILURE() << "no row " << code;
    return *state().rows().front();
  }

  const PanelStyle style = PanelStyle::make(AppTheme::dark());
  // What Rates::snapshot delivers; a test may change it before start().
  RatesSnapshot snapshot = fixtureSnapshot();
  // The moment and zone the rows' dates are read against; the system's
  // unless a test sets one before start().
  std::optional<WallClock> wallClock;
  VirtualScheduler scheduler;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  FakeClipboard clipboard;
  int closes = 0;
  std::unique_ptr<Gate> gate = std::make_unique<Gate>();
  std::unique_ptr<ProviderContainer> _container;
  std::unique_ptr<QWidget> window;
  LauncherPanel* panel = nullptr;
};

}  // namespace orvanta::testing
