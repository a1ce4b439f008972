// One keystroke of the launcher panel end to end, offscreen: the key press
// reaches the input, the calculator state changes, every section is derived
// again, and the whole window is laid out and repainted synchronously.
// Each keystroke is timed on its own, so the report carries the median and
// the 99th percentile besides Google Benchmark's mean.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "app/hotkey_choice.h"
#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "platform/desktop/clipboard.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/widgets/expression_input.h"
#include "sample_rates.h"

namespace {

using namespace orvanta;

// CPU time of this thread: unlike wall time it does not count the moments
// the scheduler gave the core to another process, which on a shared
// machine dominates the tail.
double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[index];
}

// A launcher window with the panel mounted over sample rates, past its
// fade-in, which only runs once per program start.
struct MountedPanel {
  MountedPanel() {
    (void)store->writeBool("seen_hotkey_hint", true);
    window.setFixedSize(440, 540);
    window.show();
    panel = &OrvantaApp().mount(window, container, scheduler, clipboard, [] {});
    QElapsedTimer clock;
    clock.start();
    while (panel->state().isFadingIn() || clock.elapsed() < 300) QApplication::processEvents();
  }

  ExpressionInput& input() { return panel->state().input(); }

  VirtualScheduler scheduler;
  sample::NullClipboard clipboard;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  ProviderContainer container{
      scheduler,
      {sharedPreferencesProvider.fixedTo(store),
       ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return sample::dayRates(); })}};
  QWidget window;
  LauncherPanel* panel = nullptr;
};

struct Key {
  int code;
  QString text;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Sends one key press and brings the window up to date, as the event loop
// would before the next frame. Returns wall and thread CPU microseconds.
std::pair<double, double> timeKeystroke(MountedPanel& mounted, const Key& key) {
  QKeyEvent event(QEvent::KeyPress, key.code, key.modifiers, key.text);
  const double cpuBegin = threadCpuMicros();
  const auto begin = std::chrono::steady_clock::now();
  QApplication::sendEvent(&mounted.input(), &event);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  mounted.window.repaint();
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::micro>(end - begin).count(), threadCpuMicros() - cpuBegin};
}

// Presses `keys` in turn, round and round, one per iteration, and reports
// the median and the 99th percentile of each keystroke.
void pressRoundRobin(benchmark::State& state, MountedPanel& mounted, const std::vector<Key>& keys) {
  std::vector<double> micros;
  std::vector<double> cpuMicros;
  micros.reserve(1 << 16);
  cpuMicros.reserve(1 << 16);
  std::size_t next = 0;
  for (auto _ : state) {
    const auto [wall, cpu] = timeKeystroke(mounted, keys[next]);
    next = (next + 1) % keys.size();
    micros.push_back(wall);
    cpuMicros.push_back(cpu);
  }
  if (!micros.empty()) {
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpuMicros, 0.50);
    state.counters["cpu_p99_us"] = percentile(cpuMicros, 0.99);
  }
}

void BM_PanelKeystroke(benchmark::State& state) {
  MountedPanel mounted;
  const QString typed = QStringLiteral("100 × 3 + 980");
  // The text typed character by character, then erased the same way.
  std::vector<Key> keys;
  for (const QChar ch : typed) keys.push_back({0, QString(ch)});
  for (int i = 0; i < typed.size(); ++i) keys.push_back({Qt::Key_Backspace, {}});
  pressRoundRobin(state, mounted, keys);
}
BENCHMARK(BM_PanelKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keystrokes at the end of a long line pasted with Ctrl+V: every edit and
// every paint of the input measures the whole line. The pasted words have
// no digits, so the line is one long run of proportional text.
void BM_PanelKeystrokeAfterPaste(benchmark::State& state) {
  MountedPanel mounted;
  const auto length = static_cast<qsizetype>(state.range(0));
  QString pasted;
  while (pasted.size() < length) pasted += QStringLiteral("tasa oficial del día según el banco central ");
  pasted.truncate(length);
  QGuiApplication::clipboard()->setText(pasted);
  const auto [pasteWall, pasteCpu] = timeKeystroke(mounted, {Qt::Key_V, {}, Qt::ControlModifier});
  if (mounted.input().text() != pasted) {
    state.SkipWithError("the paste did not reach the input");
    return;
  }
  state.counters["paste_us"] = pasteWall;
  state.counters["cpu_paste_us"] = pasteCpu;
  pressRoundRobin(state, mounted, {{0, QStringLiteral("5")}, {Qt::Key_Backspace, {}}});
}
BENCHMARK(BM_PanelKeystrokeAfterPaste)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// What start-up does before the hotkey's registration: open the user's
// preference store, a file of a few entries read at once, and read the
// chosen key from it. It runs before the window's set-up, so it adds to the
// time to the first frame what it takes here.
void BM_OpenPreferencesForTheHotKey(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("preferences.json"));
  {
    const auto store = FilePreferenceStore::load(path);
    (void)store->writeString("base_code", "EUR");
    (void)store->writeBool("seen_hotkey_hint", true);
    (void)rememberHotKey(*store, KeyCombination{0x0007000E, {KeyModifier::control, KeyModifier::alt}});
    store->waitForPersisted();
  }
  for (auto _ : state) {
    const auto store = FilePreferenceStore::load(path);
    benchmark::DoNotOptimize(chosenHotKey(*store));
  }
}
BENCHMARK(BM_OpenPreferencesForTheHotKey)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
