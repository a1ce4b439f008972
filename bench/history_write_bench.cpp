// The history's write per fetch and its look-up per shown panel, on the
// history's own thread, over a file as full as the rules let it get: a
// week of rows every five minutes for six currencies and 400 days of
// daily rows. Each iteration waits for the thread to finish the work, so
// the time is the whole trip; the user-interface thread's own share is
// the post alone (BM_HistoryRecordPost).
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "data/history/rates_history.h"

namespace {

using namespace std::chrono;
using orvanta::RateTable;
using orvanta::Rate;
using orvanta::RateTimeKind;
using orvanta::RecordedRate;

const Rate::Time start = sys_days{2026y / December / 17} + 14h;

RateTable fetchAt(Rate::Time t) {
  RateTable rates;
  const Rate::Time valueDate{orvanta::caracasMidnightOf(orvanta::caracasDayOf(t))};
  rates.set("BCV", {780.5, 780.5, 780.5, valueDate, RateTimeKind::valueDate, t});
  rates.set("EUR", {850.25, 850.25, 850.25, valueDate, RateTimeKind::valueDate, t});
  rates.set("MON", {900, 900, 900, t - 10min, RateTimeKind::sourceUpdate, t});
  rates.set("USDT", {905, 903, 904, t - 1s, RateTimeKind::sourceUpdate, t});
  rates.set("ETH", {3.1e6, 3.0e6, 3.05e6, t - 1s, RateTimeKind::sourceUpdate, t});
  return rates;
}

template <class T>
T wait(QFuture<T> future) {
  future.waitForFinished();
  return future.result();
}

// Fills `history` as full as the rules let it get.
void fill(orvanta::RatesHistory& history) {
  std::vector<RecordedRate> rows;
  const auto add = [&rows](Rate::Time t) {
    const RateTable rates = fetchAt(t);
    for (const auto& [code, rate] : rates.entries()) rows.push_back({code, rate});
  };
  for (auto t = start - days{400}; t < start - days{7}; t += days{1}) add(t);
  for (auto t = start - days{7}; t < start; t += 5min) add(t);
  wait(history.record(std::move(rows), start));
}

struct FullHistory {
  QTemporaryDir dir;
  orvanta::RatesHistory history{dir.filePath("orvanta/history.sqlite")};

  FullHistory() { fill(history); }
};

void BM_HistoryRecordPerFetch(benchmark::State& state) {
  FullHistory full;
  auto t = start;
  for (auto _ : state) {
    t += 30s;
    benchmark::DoNotOptimize(wait(full.history.record(fetchAt(t), t)));
  }
}
BENCHMARK(BM_HistoryRecordPerFetch)->Unit(benchmark::kMicrosecond);

void BM_HistoryRecordPost(benchmark::State& state) {
  FullHistory full;
  auto t = start;
  for (auto _ : state) {
    t += 30s;
    auto future = full.history.record(fetchAt(t), t);
    state.PauseTiming();
    wait(future);
    state.ResumeTiming();
  }
}
// A fixed count: the timed part is a few microseconds, and each iteration
// still waits for the write.
BENCHMARK(BM_HistoryRecordPost)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_HistoryLookUp(benchmark::State& state) {
  FullHistory full;
  const RateTable rates = fetchAt(start);
  for (auto _ : state) benchmark::DoNotOptimize(wait(full.history.lookUp(rates, start)));
}
BENCHMARK(BM_HistoryLookUp)->Unit(benchmark::kMicrosecond);

// The backfill's daily write: the three whole history lists, one row per
// weekday for three years each (as the rate service serves them since
// 2023), in one transaction over the full file. Done again each iteration,
// as each day's lists bring the same days again.
void BM_HistoryRecordWholeLists(benchmark::State& state) {
  FullHistory full;
  std::vector<RecordedRate> lists;
  const auto today = orvanta::caracasDayOf(start);
  for (const char* code : {"BCV", "EUR", "MON"}) {
    for (auto day = today - days{1100}; day <= today; day += days{1}) {
      if (weekday{day} == Saturday || weekday{day} == Sunday) continue;
      lists.push_back({code, {36.5, 36.5, 36.5, orvanta::caracasMidnightOf(day), RateTimeKind::valueDate, start}});
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(wait(full.history.record(lists, start)));
  state.counters["rows"] = double(lists.size());
}
BENCHMARK(BM_HistoryRecordWholeLists)->Unit(benchmark::kMillisecond);

// What folding the file of the last known rates into the history would
// cost the first frame: a new RatesHistory over the full file (its thread,
// the driver, the open's quick_check), then the first look-up answered.
void BM_HistoryOpenAndFirstLookUp(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("orvanta/history.sqlite");
  {
    orvanta::RatesHistory history(path);
    fill(history);
  }
  const RateTable rates = fetchAt(start);
  for (auto _ : state) {
    orvanta::RatesHistory history(path);
    benchmark::DoNotOptimize(wait(history.lookUp(rates, start)));
  }
}
BENCHMARK(BM_HistoryOpenAndFirstLookUp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
