/*
 * Runs ratesProvider from the first look to a snapshot or a failure, with real HTTP exchanges
 * against local servers and retries on a virtual clock. A look through rates() starts the fetch,
 * attemptEnded() turns the Qt event loop until that attempt is over, and scheduler.runNext() sets
 * off the waiting retry. Network time is therefore real while the waits between attempts cost
 * nothing. The tests separate three outcomes: a TLS failure is retried, a wrongly typed answer
 * fails at once, and sources answering with an error status still give a snapshot.
 */
#include "presentation/providers/rates_provider.h"

#include <gtest/gtest.h>

#include <array>

#include "task_failure.h"
#include "data/repositories/rate_reading.h"
#include "data/repositories/remote_rates_repository.h"
#include "fixture_rates.h"
#include "loopback.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "rate_sources.h"

using namespace std::chrono;

namespace orvanta::testing {
namespace {

// When every answer ends, by the repository's clock.
const Rate::Time answeredAt = sys_days{2026y / December / 16} + 13h + 30min;

// The real client and providers, with the repository pointed at loopback
// and retries in virtual time.
struct RatesGraph {
  Loopback net;
  VirtualScheduler scheduler;
  // Declared last so that it is destroyed first, while the scheduler and the servers it works with
  // still exist.
  std::unique_ptr<ProviderContainer> container;

  RatesGraph() {
    // Paths and bodies are paired by index; index 2 is the one failUsdtWithUntrustedCertificate()
    // reroutes.
    for (int i = 0; i < 4; ++i) net.trusted.setRoute(sourcePaths[i], FixtureRoute::json(plainBodies[i]));
    const QString base = net.trusted.baseUrl();
    // The HTTP client still comes from its own provider, so its settings and disposal are under
    // test too. The lambda holds `base` by value because it runs after this constructor's locals
    // are gone. With a null cache no rates from an earlier run can stand in for a fetch.
    container = std::make_unique<ProviderContainer>(
        scheduler, std::vector<Override>{ratesRepositoryProvider.replacedBy([base](FactoryHandle& handle) {
          return std::shared_ptr<RatesRepository>(
              std::make_shared<RemoteRatesRepository>(handle.watch(httpClientProvider), base, base,
                                                      [] { return answeredAt; }));
        }),
        ratesCacheProvider.fixedTo(nullptr)});
  }

  // The rates, their first fetch started by the first look.
  const Eventual<RatesSnapshot>& rates() {
    // Called again at each look, listener included; the tests count on repeated calls not starting
    // further fetches.
    container->notifier(ratesProvider).wanted();
    return container->read(ratesProvider);
  }

  void failUsdtWithUntrustedCertificate() {
    // The body is a good one, so the certificate is all that can fail. The redirect starts at the
    // trusted server, which keeps counting the hits on the usual path.
    net.untrusted.setRoute("/usdt", FixtureRoute::json(plainBodies[2]));
    net.trusted.setRoute(sourcePaths[2], FixtureRoute::redirectTo(net.untrusted.baseUrl() + "/usdt"));
  }

  // Runs the event loop until the attempt in flight has ended.
  bool attemptEnded() {
    // Between attempts the state stays loading, so a scheduled retry is the one sign that an
    // attempt has failed. Run that retry before calling this again, or it returns at once for the
    // old attempt. It gives false after 20 s of real time.
    return QTest::qWaitFor([&] { return scheduler.pending() > 0 || !rates().isLoading(); }, 20000);
  }
};

template <class Failure>
bool holds(const std::exception_ptr& failure) {
  // An exception_ptr can be examined only by rethrowing it, and it must not be null. Types derived
  // from Failure count as a match.
  try {
    std::rethrow_exception(failure);
  } catch (const Failure&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(RatesProvider, StaysLoadingThroughTenRetriesThenFails) {
  RatesGraph graph;
  graph.failUsdtWithUntrustedCertificate();
  int notLoadingNotifications = 0;
  auto subscription = graph.container->listen(ratesProvider, [&] {
    // Counts just the notifications that find the loading over: none may come during the retries,
    // and one at the end.
    if (!graph.rates().isLoading()) ++notLoadingNotifications;
  });
  ASSERT_TRUE(graph.rates().isLoading());

  std::vector<long long> delays;
  while (true) {
    ASSERT_TRUE(graph.attemptEnded());
    if (!graph.rates().isLoading()) break;
    ASSERT_EQ(graph.scheduler.pending(), 1u);
    EXPECT_TRUE(holds<TlsFailure>(graph.rates().failure()));
    EXPECT_EQ(notLoadingNotifications, 0);
    // Read before runNext(), which uses up the scheduled retry.
    delays.push_back((*graph.scheduler.nextDue() - graph.scheduler.now()).count());
    graph.scheduler.runNext();
    EXPECT_TRUE(graph.rates().isLoading());
  }
  // The wait doubles from 200 ms and stops growing at 6400 ms: five growing steps, then five equal
  // ones, ten retries in all. Waiting for real would take 38.2 s.
  EXPECT_EQ(delays, (std::vector<long long>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400}));
  EXPECT_TRUE(graph.rates().hasFailed());
  EXPECT_FALSE(graph.rates().hasValue());
  EXPECT_TRUE(holds<TlsFailure>(graph.rates().failure()));
  EXPECT_EQ(notLoadingNotifications, 1);
  EXPECT_EQ(graph.scheduler.pending(), 0u);
  // Eleven attempts, each asking every source anew.
  for (const auto& path : sourcePaths) EXPECT_EQ(graph.net.trusted.hitsOn(path), 11) << path.constData();
}

TEST(RatesProvider, AFailedFirstAttemptGivesWayToTheFullSnapshotOfTheSecond) {
  RatesGraph graph;
  graph.failUsdtWithUntrustedCertificate();
  ASSERT_TRUE(graph.rates().isLoading());
  ASSERT_TRUE(graph.attemptEnded());
  ASSERT_TRUE(graph.rates().isLoading());
  ASSERT_EQ(*graph.scheduler.nextDue() - graph.scheduler.now(), 200ms);

  // The retry does not start until runNext(), so the source can be mended here without racing the
  // second attempt.
  graph.net.trusted.setRoute(sourcePaths[2], FixtureRoute::json(plainBodies[2]));
  graph.scheduler.runNext();
  ASSERT_TRUE(graph.attemptEnded());
  ASSERT_TRUE(graph.rates().hasValue());
  // The fixture's rates, on screen in display order whatever order the
  // sources answered in, each received when its answer came.
  RateTable expected;
  const RateTable fixture = fixtureRates();
  // Bound by value, so that the times can be changed without touching the fixture.
  for (auto [code, rate] : fixture.entries()) {
    rate.time = rate.receivedAt = answeredAt;
    expected.set(code, rate);
  }
  EXPECT_TRUE(graph.rates().value()->rates() == expected);
  EXPECT_EQ(graph.scheduler.pending(), 0u);
}

TEST(RatesProvider, AWrongMonedaTypeFailsAtOnceWithoutRetry) {
  RatesGraph graph;
  // A number stands where the currency should be text. One such answer fails the whole fetch
  // although the other three sources are fine, and since asking again is ruled out the path is hit
  // once.
  graph.net.trusted.setRoute(sourcePaths[0], FixtureRoute::json(R"([{"fuente":"oficial","moneda":840,"promedio":1}])"));
  ASSERT_TRUE(graph.rates().isLoading());
  ASSERT_TRUE(graph.attemptEnded());
  EXPECT_TRUE(graph.rates().hasFailed());
  EXPECT_TRUE(holds<TypeFault>(graph.rates().failure()));
  EXPECT_EQ(graph.scheduler.pending(), 0u);
  EXPECT_EQ(graph.net.trusted.hitsOn(sourcePaths[0]), 1);
}

TEST(RatesProvider, SourcesThatAllFailStillGiveASnapshot) {
  RatesGraph graph;
  for (const auto& path : sourcePaths) graph.net.trusted.setRoute(path, FixtureRoute::json("{}", 503));
  // No look is needed beforehand: the condition inside attemptEnded() calls rates(), which starts
  // the fetch.
  ASSERT_TRUE(graph.attemptEnded());
  ASSERT_TRUE(graph.rates().hasValue());
  // Error statuses count as sources without rates, not as a failed attempt, so the table is empty
  // and no retry is scheduled.
  EXPECT_TRUE(graph.rates().value()->rates().empty());
  EXPECT_EQ(graph.scheduler.pending(), 0u);
}

TEST(RatesProvider, DisposingTheContainerClosesTheClient) {
  RatesGraph graph;
  FixtureRoute hang;
  hang.ending = FixtureRoute::Ending::hang;
  graph.net.trusted.setRoute(sourcePaths[0], hang);
  // This shared pointer keeps the client alive after the container is disposed, so that its state
  // can still be asked.
  auto client = graph.container->read(httpClientProvider);
  ASSERT_TRUE(graph.rates().isLoading());
  // Waits until the request has reached the server, so that disposal happens in the middle of an
  // exchange that would not end by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return graph.net.trusted.hitsOn(sourcePaths[0]) == 1; }, 10000));
  EXPECT_FALSE(client->isClosed());
  graph.container->dispose();
  EXPECT_TRUE(client->isClosed());
  // A request on the closed client has to end with a failure of its task, within 5 s, rather than
  // hang.
  auto later = runTask(client->get(graph.net.trusted.baseUrl() + sourcePaths[1]), 5s);
  EXPECT_THROW(later->get(), ClientFailure);
}

// The client the program makes, not one built for the test: it gives up
// on an exchange after 5 s, and not before, even once the headers are in.
TEST(RatesProvider, TheProgramsClientGivesUpAfterFiveSeconds) {
  RatesGraph graph;
  FixtureRoute slowBody = FixtureRoute::json(plainBodies[1]);
  slowBody.bodyDelay = 6s;
  graph.net.trusted.setRoute("/slow", slowBody);
  FixtureRoute lateButInTime = FixtureRoute::json(plainBodies[1]);
  lateButInTime.bodyDelay = 4500ms;
  graph.net.trusted.setRoute("/late", lateButInTime);

  const auto client = graph.container->read(httpClientProvider);
  EXPECT_EQ(client->timeout(), 5000ms);
  // Taken before either request starts, so the measured span is no shorter than the exchange
  // itself.
  const auto start = steady_clock::now();
  auto slow = watchTask(client->get(graph.net.trusted.baseUrl() + "/slow"));
  // Both run at the same time on one client, so the test takes about 5 s, and the 4.5 s answer
  // must arrive while the other is still waiting.
  auto late = watchTask(client->get(graph.net.trusted.baseUrl() + "/late"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow->done && late->done; }, 10000));
  EXPECT_EQ(late->get().statusCode, 200);
  EXPECT_THROW(slow->get(), TimeoutFailure);
  // The 100 ms below the limit leave room for timer inaccuracy. Ending before 6 s shows that the
  // client gave up by itself and did not wait for the delayed body.
  EXPECT_GE(slow->endedAt - start, 4900ms);
  EXPECT_LT(slow->endedAt - start, 6s);
}

}  // namespace
}  // namespace orvanta::testing
