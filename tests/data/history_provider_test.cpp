#include "presentation/providers/history_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/history/history_recorder.h"
#include "data/repositories/remote_history_repository.h"
#include "data/repositories/remote_rates_repository.h"
#include "fixture_rates.h"
#include "loopback.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/providers/wall_clock_provider.h"
#include "rate_sources.h"

using namespace std::chrono;

namespace orvanta::testing {
namespace {

// Wednesday 16/12/2026, 09:30 in Caracas.
const Rate::Time start = sys_days{2026y / December / 16} + 13h + 30min;
const sys_days dec15{2026y / December / 15};
const sys_days dec17{2026y / December / 17};

const QByteArray dollarList = "/v1/historicos/dolares/oficial";
const QByteArray euroList = "/v1/historicos/euros/oficial";
const QByteArray parallelList = "/v1/historicos/dolares/paralelo";
QByteArray dayOf(const QByteArray& list, const char* date) { return list + "/" + date; }

QByteArray entry(const char* fuente, double promedio, const char* fecha) {
  return QByteArray(R"({"fuente":")") + fuente + R"(","compra":null,"venta":null,"promedio":)" +
         QByteArray::number(promedio) + R"(,"fecha":")" + fecha + R"("})";
}

// Five business days of a list, the 10th to the 16th.
QByteArray fiveDays(const char* fuente, const std::array<double, 5>& values) {
  const std::array<const char*, 5> days{"2026-12-10", "2026-12-11", "2026-12-14", "2026-12-15", "2026-12-16"};
  QByteArray body = "[";
  for (std::size_t i = 0; i < days.size(); ++i) body += (i ? "," : "") + entry(fuente, values[i], days[i]);
  return body + "]";
}

// The real rates and history providers over a history file in a temporary
// folder, the rate service on loopback, timers in virtual time and a wall
// clock the test moves.
struct HistoryGraph {
  Loopback net;
  VirtualScheduler scheduler;
  QTemporaryDir dir;
  QString path = dir.filePath("orvanta/history.sqlite");
  Rate::Time now = start;
  std::shared_ptr<HistoryRecorder> recorder;
  std::unique_ptr<ProviderContainer> container;
  Subscription subscription;
  int published = 0;

  // `prepare` puts something at the history's path first.
  explicit HistoryGraph(const std::function<void(const QString&)>& prepare = {}) {
    if (prepare) prepare(path);
    for (std::size_t i = 0; i < sourcePaths.size(); ++i)
      net.trusted.setRoute(sourcePaths[i], FixtureRoute::json(plainBodies[i]));
    const QString base = net.trusted.baseUrl();
    const std::function<Rate::Time()> clock = [this] { return now; };
    recorder = std::make_shared<HistoryRecorder>(path, clock);
    container = std::make_unique<ProviderContainer>(
        scheduler,
        std::vector<Override>{
            wallClockProvider.fixedTo(WallClock{clock, [](Rate::Time) { return seconds{-4h}; }}),
            historyRecorderProvider.fixedTo(recorder), ratesCacheProvider.fixedTo(nullptr),
            ratesRepositoryProvider.replacedBy([base, clock](FactoryHandle& handle) {
              return std::shared_ptr<RatesRepository>(
                  std::make_shared<RemoteRatesRepository>(handle.watch(httpClientProvider), base, base, clock));
            }),
            historyRepositoryProvider.replacedBy([base, clock](FactoryHandle& handle) {
              return std::make_shared<RemoteHistoryRepository>(handle.watch(httpClientProvider), base, clock);
            })});
    // As the panel does from its first draw.
    subscription = container->listen(historyProvider, [this] { ++published; });
  }

  void serveFiveDays() {
    net.trusted.setRoute(dollarList, FixtureRoute::json(fiveDays("oficial", {35.9, 36, 36.1, 36.2, 36.5})));
    net.trusted.setRoute(euroList, FixtureRoute::json(fiveDays("oficial", {39, 39.2, 39.4, 39.5, 40})));
    net.trusted.setRoute(parallelList, FixtureRoute::json(fiveDays("paralelo", {48, 49, 49.5, 49.8, 50})));
  }

  const RatesOnScreen& rates() { return container->read(ratesProvider); }
  const HistoryLookup& lookup() { return container->read(historyProvider); }
  int fetches() { return net.trusted.hitsOn(sourcePaths[0]); }

  // What the panel tells after its first frame.
  void want() {
    container->notifier(ratesProvider).wanted();
    container->notifier(historyProvider).wanted();
  }
  // A summon at `at`, which fetches when a fetch is due.
  void showAt(Rate::Time at) {
    now = at;
    container->notifier(ratesProvider).shown();
  }
  // Until the `count`th fetch has ended and its rates are on screen.
  bool fetched(int count) {
    return QTest::qWaitFor(
        [&] { return fetches() == count && !container->notifier(ratesProvider).isFetching() && !rates().isLoading(); },
        10000);
  }
  // Until the history's answer satisfies `holds`.
  bool answers(const std::function<bool(const HistoryLookup&)>& holds) {
    return QTest::qWaitFor([&] { return holds(lookup()); }, 10000);
  }
  // Lets a backfill that would start reach the service.
  void settle() { QTest::qWait(300); }
};

double valueOf(const CodeMap<HistoryPoint>& points, const char* code) {
  const HistoryPoint* point = points.find(code);
  return point ? point->value : 0;
}

TEST(HistoryProvider, AFetchIsAnsweredWithEachRatesEarlierValueFromTheRecordAndTheBackfill) {
  HistoryGraph graph([](const QString& path) {
    // A USDT price received a day and more before: the record of an
    // earlier run.
    RatesHistory earlier(path);
    RateTable usdt;
    usdt.set("USDT", Rate{39, 39, 39, start - 25h, RateTimeKind::sourceUpdate, start - 25h});
    (void)earlier.record(usdt, start);
  });
  graph.serveFiveDays();
  // Nothing of the history before the panel wants the rates: its first
  // frame never waits for the file.
  EXPECT_TRUE(graph.lookup().earlier.empty());
  EXPECT_EQ(graph.recorder->history(), nullptr);

  graph.want();
  ASSERT_TRUE(graph.fetched(1));
  ASSERT_TRUE(graph.answers([](const HistoryLookup& lookup) { return lookup.earlier.size() == 4; }));
  const HistoryLookup& lookup = graph.lookup();
  // The official rates against the previous value date, from the lists;
  // the parallel and USDT a day back; ETH has nothing that old.
  EXPECT_DOUBLE_EQ(valueOf(lookup.earlier, "BCV"), 36.2);
  EXPECT_EQ(caracasDayOf(lookup.earlier.find("BCV")->time), dec15);
  EXPECT_DOUBLE_EQ(valueOf(lookup.earlier, "EUR"), 39.5);
  EXPECT_DOUBLE_EQ(valueOf(lookup.earlier, "MON"), 49.8);
  EXPECT_DOUBLE_EQ(valueOf(lookup.earlier, "USDT"), 39);
  EXPECT_FALSE(lookup.earlier.contains("ETH"));
  EXPECT_TRUE(lookup.newestAhead.empty());
  // The fetch itself is in the history.
  EXPECT_TRUE(QFileInfo::exists(graph.path));
  for (const QByteArray& list : {dollarList, euroList, parallelList}) EXPECT_EQ(graph.net.trusted.hitsOn(list), 1);
}

TEST(HistoryProvider, TheAnswerNeverComesWithinTheRatesPublish) {
  HistoryGraph graph;
  graph.serveFiveDays();
  // A history asked and awaited on the spot would publish from inside the
  // rates' own publish, holding every later watcher of the rates. The
  // history listens to the rates from its build, before this listener.
  int publishedWhenRatesCame = -1;
  auto rates = graph.container->listen(ratesProvider, [&] {
    if (!graph.rates().isLoading() && publishedWhenRatesCame < 0) publishedWhenRatesCame = graph.published;
  });
  graph.want();
  ASSERT_TRUE(graph.fetched(1));
  EXPECT_EQ(publishedWhenRatesCame, 0);
  ASSERT_TRUE(graph.answers([](const HistoryLookup& lookup) { return lookup.earlier.contains("BCV"); }));
}

TEST(HistoryProvider, TheBackfillFollowsItsScheduleWithTheRefreshesAndNamesTomorrowOnceServed) {
  HistoryGraph graph;
  graph.serveFiveDays();
  // A source that fails makes every fetch fall short, so that one is due
  // 30 s after the last, well within a day look's 10 minutes.
  graph.net.trusted.setRoute(sourcePaths[3], FixtureRoute::json("", 503));
  const QByteArray dollarDay17 = dayOf(dollarList, "2026/12/17");
  const QByteArray euroDay17 = dayOf(euroList, "2026/12/17");
  const QByteArray dollarDay18 = dayOf(dollarList, "2026/12/18");
  struct Hits {
    int lists, dollarDay17, euroDay17, dollarDay18;
    bool operator==(const Hits&) const = default;
  };
  auto hits = [&] {
    auto& server = graph.net.trusted;
    return Hits{server.hitsOn(dollarList), server.hitsOn(dollarDay17), server.hitsOn(euroDay17),
                server.hitsOn(dollarDay18)};
  };
  auto expectHits = [&](Hits expected, const char* when) {
    graph.settle();
    const Hits got = hits();
    EXPECT_TRUE(got == expected) << when << ": lists " << got.lists << ", dollar 17th " << got.dollarDay17
                                 << ", euro 17th " << got.euroDay17 << ", dollar 18th " << got.dollarDay18;
  };

  graph.want();
  ASSERT_TRUE(graph.fetched(1));
  expectHits({1, 0, 0, 0}, "first fetch: the whole lists alone");

  // Nothing published for the 17th yet: each official route looks for it
  // with the refreshes, at most once in 10 minutes, and a look that finds
  // nothing changes nothing on screen.
  graph.showAt(start + 10min);
  ASSERT_TRUE(graph.fetched(2));
  expectHits({1, 1, 1, 0}, "10 min on");
  EXPECT_TRUE(graph.rates().hasValue());
  graph.showAt(start + 15min);
  ASSERT_TRUE(graph.fetched(3));
  expectHits({1, 1, 1, 0}, "15 min on: the day was looked for 5 min before");

  graph.net.trusted.setRoute(dollarDay17, FixtureRoute::json(entry("oficial", 36.8, "2026-12-17")));
  graph.showAt(start + 20min);
  ASSERT_TRUE(graph.fetched(4));
  ASSERT_TRUE(graph.answers([](const HistoryLookup& lookup) { return lookup.newestAhead.contains("BCV"); }));
  EXPECT_DOUBLE_EQ(valueOf(graph.lookup().newestAhead, "BCV"), 36.8);
  EXPECT_EQ(caracasDayOf(graph.lookup().newestAhead.find("BCV")->time), dec17);
  expectHits({1, 2, 2, 0}, "20 min on");

  // The dollar's 17th is known: not asked again until that day begins;
  // the euro's is still looked for.
  graph.showAt(start + 30min);
  ASSERT_TRUE(graph.fetched(5));
  expectHits({1, 2, 3, 0}, "30 min on");

  // 00:10 on the 17th in Caracas: the next weekday is looked for, the
  // whole lists still stand.
  graph.showAt(sys_days{dec17} + 4h + 10min);
  ASSERT_TRUE(graph.fetched(6));
  expectHits({1, 2, 3, 1}, "the 17th begun");
  EXPECT_TRUE(graph.answers([](const HistoryLookup& lookup) { return lookup.newestAhead.empty(); }));

  // A day after the first: the whole lists again.
  graph.showAt(start + 24h);
  ASSERT_TRUE(graph.fetched(7));
  expectHits({2, 2, 3, 1}, "24 h on");
}

TEST(HistoryProvider, AStartFetchesTheWholeListsOnlyWhenTheHistoryHasNotHadThemForADay) {
  struct Case {
    const char* name;
    // When an earlier run received the lists, if one did.
    std::optional<Rate::Time> listsReceived;
    int listFetches;
  };
  const std::vector<Case> cases{
      {"a new history", std::nullopt, 1},
      {"lists 2 hours old", start - 2h, 0},
      {"lists 25 hours old", start - 25h, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryGraph graph([&](const QString& path) {
      if (!c.listsReceived) return;
      RatesHistory earlier(path);
      (void)earlier.record({{"MON", Rate{49.8, 49.8, 49.8, caracasMidnightOf(dec15), RateTimeKind::valueDate,
                                         *c.listsReceived}}},
                           start);
    });
    graph.serveFiveDays();
    graph.want();
    ASSERT_TRUE(graph.fetched(1));
    graph.settle();
    EXPECT_EQ(graph.net.trusted.hitsOn(dollarList), c.listFetches);
    // Between two whole lists, the next day is looked for.
    EXPECT_EQ(graph.net.trusted.hitsOn(dayOf(dollarList, "2026/12/17")), 1 - c.listFetches);
  }
}

struct UnusableFile {
  const char* name;
  std::function<void(const QString&)> put;
  // Whether the history goes on in a new file.
  bool startsAnew;
};

TEST(HistoryProvider, AHistoryFileThatCannotBeUsedLeavesTheRatesAsTheyAre) {
  const std::vector<UnusableFile> files{
      {"a directory", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, false},
      {"not a database",
       [](const QString& path) {
         ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QByteArray(8192, '\x5a'));
       },
       true},
  };
  for (const UnusableFile& unusable : files) {
    SCOPED_TRACE(unusable.name);
    HistoryGraph graph(unusable.put);
    graph.serveFiveDays();
    graph.want();
    ASSERT_TRUE(graph.fetched(1));
    EXPECT_DOUBLE_EQ(graph.rates().value()->rates().find("BCV")->mid, 36.5);
    if (unusable.startsAnew) {
      EXPECT_TRUE(QFileInfo::exists(graph.path + ".damaged"));
      EXPECT_TRUE(graph.answers([](const HistoryLookup& lookup) { return lookup.earlier.contains("BCV"); }));
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return graph.net.trusted.hitsOn(dollarList) == 1; }, 10000));
      graph.settle();
      EXPECT_TRUE(graph.lookup().earlier.empty());
      EXPECT_EQ(graph.published, 0);
      EXPECT_TRUE(QFileInfo(graph.path).isDir());
    }
    EXPECT_TRUE(graph.rates().hasValue());
  }
}

TEST(HistoryProvider, WithoutAHistoryTheAnswerStaysEmptyAndNothingIsAsked) {
  Loopback net;
  for (std::size_t i = 0; i < sourcePaths.size(); ++i)
    net.trusted.setRoute(sourcePaths[i], FixtureRoute::json(plainBodies[i]));
  VirtualScheduler scheduler;
  const QString base = net.trusted.baseUrl();
  ProviderContainer container(
      scheduler, {ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return fixtureSnapshot(); }),
                  historyRepositoryProvider.replacedBy([base](FactoryHandle& handle) {
                    return std::make_shared<RemoteHistoryRepository>(handle.watch(httpClientProvider), base);
                  })});
  container.notifier(ratesProvider).wanted();
  container.notifier(historyProvider).wanted();
  ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(ratesProvider).hasValue(); }, 10000));
  QTest::qWait(300);
  EXPECT_TRUE(container.read(historyProvider) == HistoryLookup{});
  EXPECT_EQ(net.trusted.hitsOn(dollarList), 0);
}

}  // namespace
}  // namespace orvanta::testing
