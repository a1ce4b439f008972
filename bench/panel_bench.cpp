// One keystroke of the launcher panel end to end, offscreen: the key press
// reaches the input, the calculator state changes, every section is derived
// again, and the whole window is laid out and repainted synchronously.
// Each keystroke is timed on its own, so the report carries the median and
// the 99th percentile besides Google Benchmark's mean.

#include <QApplication>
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
#include <vector>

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

void BM_PanelKeystroke(benchmark::State& state) {
  VirtualScheduler scheduler;
  sample::NullClipboard clipboard;
  auto store = std::make_shared<MemoryPreferenceStore>();
  (void)store->writeBool("seen_hotkey_hint", true);
  ProviderContainer container(
      scheduler, {sharedPreferencesProvider.overrideWithValue(store),
                  ratesProvider.overrideWith([](Ref&) -> QCoro::Task<RatesSnapshot> { co_return sample::dayRates(); })});
  QWidget window;
  window.setFixedSize(440, 540);
  window.show();
  LauncherPanel& panel = OrvantaApp().mount(window, container, scheduler, clipboard, [] {});
  // Past the fade-in, which only runs once per program start.
  QElapsedTimer clock;
  clock.start();
  while (panel.state().isFadingIn() || clock.elapsed() < 300) QApplication::processEvents();

  QWidget& input = panel.state().input();
  const QString typed = QStringLiteral("100 × 3 + 980");
  // The text typed character by character, then erased the same way.
  struct Key {
    int code;
    QString text;
  };
  std::vector<Key> keys;
  for (const QChar ch : typed) keys.push_back({0, QString(ch)});
  for (int i = 0; i < typed.size(); ++i) keys.push_back({Qt::Key_Backspace, {}});

  std::vector<double> micros;
  std::vector<double> cpuMicros;
  micros.reserve(1 << 16);
  cpuMicros.reserve(1 << 16);
  std::size_t next = 0;
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, keys[next].code, Qt::NoModifier, keys[next].text);
    next = (next + 1) % keys.size();
    const double cpuBegin = threadCpuMicros();
    const auto begin = std::chrono::steady_clock::now();
    QApplication::sendEvent(&input, &key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
    const auto end = std::chrono::steady_clock::now();
    cpuMicros.push_back(threadCpuMicros() - cpuBegin);
    micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
  }
  if (!micros.empty()) {
    state.counters["p50_us"] = percentile(micros, 0.50);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["cpu_p50_us"] = percentile(cpuMicros, 0.50);
    state.counters["cpu_p99_us"] = percentile(cpuMicros, 0.99);
  }
}
BENCHMARK(BM_PanelKeystroke)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
