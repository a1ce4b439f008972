#pragma once

// The panel's pictured states, drawn offscreen with the sample rates: the
// render tool writes them to docs/screenshots, and a test draws them again
// and compares, so both must draw them the one same way.

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QObject>
#include <QPromise>
#include <QRect>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "domain/failures.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/history_provider.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/providers/wall_clock_provider.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/result_row.h"
#include "presentation/widgets/text_line.h"
#include "sample_rates.h"

namespace orvanta::scenes {

// The sample rates of this morning (snapshot) or of days ago (old), none
// yet, or none to be had. Every scene is seen at the sample's moment,
// unless it says it is seen later.
enum class Rates { loading, snapshot, old, failed };

struct Scene {
  const char* name;
  Rates rates;
  std::string base;
  bool banner;
  QString expression;
  std::function<void(LauncherPanelState&)> after;
  // What the history answers; by default it knows nothing.
  HistoryLookup history = {};
  // How long after the sample's moment the scene is seen.
  std::chrono::minutes later{0};
};

inline std::function<void(LauncherPanelState&)> copyRow(const char* code) {
  return [code](LauncherPanelState& state) {
    for (auto* row : state.rows()) {
      if (row->code() == QLatin1String(code)) row->copyButton().click();
    }
  };
}

inline const std::vector<Scene>& all() {
  static const std::vector<Scene> scenes = {
      {"rates-usdt-banner", Rates::snapshot, "USDT", true, {}, {}, sample::dayHistory()},
      {"rates-usdt", Rates::snapshot, "USDT", false, {}, {}, sample::dayHistory()},
      // At 17:40, with the official dollar of tomorrow published.
      {"rates-next-official", Rates::snapshot, "USDT", false, {}, {}, sample::eveningHistory(),
       std::chrono::hours{7} + std::chrono::minutes{15}},
      // The history shows in the rates view alone.
      {"equivalents-usdt", Rates::snapshot, "USDT", false, QStringLiteral("100 × 3 + 980"), {}, sample::dayHistory()},
      {"equivalents-usdt-banner", Rates::snapshot, "USDT", true, QStringLiteral("100 × 3 + 980"), {}},
      {"loading", Rates::loading, "USDT", true, {}, {}},
      {"loading-equivalents", Rates::loading, "USDT", false, QStringLiteral("100 × 3 + 980"), {}},
      {"failed", Rates::failed, "USDT", false, {}, {}},
      {"base-bs", Rates::snapshot, "BS", false, QStringLiteral("25000"), {}},
      {"rates-base-bs", Rates::snapshot, "BS", false, {}, {}, sample::dayHistory()},
      {"copied-row", Rates::snapshot, "USDT", false, QStringLiteral("100 × 3 + 980"), copyRow("BCV")},
      {"copied-result", Rates::snapshot, "USDT", false, QStringLiteral("1280"),
       [](LauncherPanelState& state) { state.resultRow().copyButton().click(); }},
      {"long-result", Rates::snapshot, "USDT", false, QStringLiteral("987654321 × 123456789"), {}},
      {"rates-old", Rates::old, "USDT", false, {}, {}},
      {"equivalents-old", Rates::old, "USDT", false, QStringLiteral("100 × 3 + 980"), {}},
      // Choosing a new key to summon the panel: waiting for it, and told
      // that another program holds the keys pressed.
      {"choose-key", Rates::snapshot, "USDT", false, {},
       [](LauncherPanelState& state) { state.showKeyChoice(LauncherPanelState::KeyChoice::listening); }},
      {"choose-key-held", Rates::snapshot, "USDT", false, {},
       [](LauncherPanelState& state) {
         state.showKeyChoice(LauncherPanelState::KeyChoice::held,
                             KeyCombination{0x0007000E, {KeyModifier::control, KeyModifier::alt}});
       }},
  };
  return scenes;
}

// The scene at device pixel ratios 1 and 2, and where the caret is, in
// logical pixels: it blinks, so it is drawn or not as the moment falls.
struct Shots {
  QImage once;
  QImage twice;
  QRect caret;
};

namespace detail {

// Holds the loading scene's fetch until the scene is drawn: the rates stay
// loading. Opened as the scene ends, so that no fetch is left suspended.
class NeverOpens {
 public:
  NeverOpens() { _promise.start(); }
  QFuture<void> opened() { return _promise.future(); }
  void open() { _promise.finish(); }

 private:
  QPromise<void> _promise;
};

struct OpenedOnExit {
  NeverOpens& gate;
  ~OpenedOnExit() {
    gate.open();
    // The future's end, then the fetch's, each come as a posted event.
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
  }
};

inline Override ratesOverride(Rates rates, NeverOpens& gate) {
  switch (rates) {
    case Rates::snapshot:
      return ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return sample::dayRates(); });
    case Rates::old:
      return ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return sample::oldRates(); });
    case Rates::failed:
      return ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> {
        throw ProgramDefect("sample: rates failed");
        co_return RatesSnapshot{};
      });
    case Rates::loading:
      break;
  }
  return ratesFetchedBy([opened = gate.opened()]() -> QCoro::Task<RatesSnapshot> {
    co_await opened;
    co_return sample::dayRates();
  });
}

// Runs the event loop until `done`, for two seconds at most.
inline bool pumpUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

}  // namespace detail

// Draws `scene` as the program shows it once the rates have come (or
// failed, or not yet) and the fade-in is over; empty images when the panel
// never got that far.
inline Shots render(const Scene& scene) {
  VirtualScheduler scheduler;
  sample::NullClipboard clipboard;
  detail::NeverOpens gate;
  auto store = std::make_shared<MemoryPreferenceStore>();
  if (!scene.banner) (void)store->writeBool("seen_hotkey_hint", true);
  if (scene.base != "USDT") (void)store->writeString("base_code", scene.base);
  ProviderContainer container(scheduler, {sharedPreferencesProvider.fixedTo(store),
                                          detail::ratesOverride(scene.rates, gate),
                                          historyAnswering(scene.history),
                                          wallClockProvider.fixedTo(sample::wallClock(sample::now() + scene.later))});
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  window.setFixedSize(440, 540);
  window.show();
  // Before the window and the container go.
  const detail::OpenedOnExit openGate{gate};
  LauncherPanel& panel = OrvantaApp().mount(window, container, scheduler, clipboard, [] {});
  window.activateWindow();
  LauncherPanelState& state = panel.state();

  bool framed = false;
  panel.whenFirstFrameIsOut([&framed] { framed = true; });
  const auto ratesSettled = [&] {
    return scene.rates == Rates::loading || state.rows().front()->value().text() != QStringLiteral("···");
  };
  if (!detail::pumpUntil([&] { return framed && ratesSettled(); })) return {};

  auto& input = state.input();
  for (const QChar ch : scene.expression) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&input, &press);
  }
  if (scene.after) scene.after(state);
  for (auto* fade : state.findChildren<QVariantAnimation*>()) fade->setCurrentTime(fade->totalDuration());
  if (state.isFadingIn()) return {};
  QApplication::processEvents();

  Shots shots;
  shots.once = window.grab().toImage();
  shots.twice = QImage(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
  shots.twice.setDevicePixelRatio(2);
  shots.twice.fill(Qt::transparent);
  window.render(&shots.twice);
  const QPoint caretTop = input.mapTo(&window, QPoint(static_cast<int>(input.caretX()), 0));
  // The caret is 1.5 pixels wide and may be drawn from either side of its
  // position; a pixel more either way takes in its anti-aliased edges.
  shots.caret = QRect(caretTop.x() - 2, caretTop.y(), 5, input.height());
  return shots;
}

}  // namespace orvanta::scenes
