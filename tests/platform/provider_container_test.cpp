/*
 * Checks when a provider container computes, keeps, recomputes, retries and disposes of its
 * values. The factories under test count or log their own runs through captured references, so a
 * test sees how often the container called them and not just what it returned. Except in the test
 * of Qt's event loop, time is virtual: a retry waits as a pending task until the test calls
 * runNext, and pending() tells whether one was scheduled. In each container test the scheduler and
 * local providers are declared before the container, so they outlive it.
 */
#include "platform/providers/provider_container.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <variant>
#include <vector>

#include "domain/failures.h"
#include "platform/providers/provider.h"
#include "platform/providers/retry_policy.h"
#include "platform/providers/state_holder_provider.h"
#include "platform/scheduling/qt_scheduler.h"
#include "platform/scheduling/virtual_scheduler.h"

using namespace std::chrono_literals;

namespace orvanta {
namespace {

// An outside-world failure, as a network fault would be.
struct Outage : std::runtime_error {
  // Being a std::runtime_error and not a logic_error puts it on the retryable side of RetryPolicy,
  // so a factory that throws it leaves a retry pending.
  Outage() : std::runtime_error("outage") {}
};

TEST(ProviderContainer, ComputesOnFirstUseAndKeepsTheValue) {
  VirtualScheduler scheduler;
  int builds = 0;
  // Returning the build count makes a second build visible twice over: the next read would give 2,
  // and builds would be 2.
  const Provider<int> counter{"counter", [&](FactoryHandle&) { return ++builds; }};
  ProviderContainer container(scheduler);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(container.read(counter), 1);
  EXPECT_EQ(container.read(counter), 1);
  EXPECT_EQ(builds, 1);
}

TEST(ProviderContainer, OverrideReplacesTheFactory) {
  VirtualScheduler scheduler;
  // The factory throws so that a container that ignored the override would fail here and not
  // return some plausible number. The return type has to be spelled out, since a body that only
  // throws would be deduced as void.
  const Provider<int> value{"value", [](FactoryHandle&) -> int { throw ProgramDefect("not overridden"); }};
  const Provider<int> doubled{"doubled", [&](FactoryHandle& handle) { return handle.watch(value) * 2; }};
  // The override has to reach dependents as well as direct reads: doubled watches value, gets 21
  // and yields 42.
  ProviderContainer container(scheduler, {value.fixedTo(21)});
  EXPECT_EQ(container.read(doubled), 42);
}

TEST(ProviderContainer, DisposalRunsNewestProviderFirstAndOnlyOnce) {
  VirtualScheduler scheduler;
  std::vector<std::string> log;
  const Provider<int> client{"client", [&](FactoryHandle& handle) {
                               handle.onDispose([&] { log.push_back("client"); });
                               return 1;
                             }};
  const Provider<int> repository{"repository", [&](FactoryHandle& handle) {
                                   // Registered before client is watched, so the callbacks are
                                   // registered in the order repository, client. The expected log
                                   // has that same order, which shows that disposal does not
                                   // simply reverse the registrations: a provider goes before the
                                   // one it was built from.
                                   handle.onDispose([&] { log.push_back("repository"); });
                                   return handle.watch(client) + 1;
                                 }};
  {
    // The inner scope makes the destructor run after the explicit dispose(). The log outlives the
    // container, so its size afterwards shows that no callback ran a second time.
    ProviderContainer container(scheduler);
    EXPECT_EQ(container.read(repository), 2);
    container.dispose();
    EXPECT_EQ(log, (std::vector<std::string>{"repository", "client"}));
    EXPECT_THROW(container.read(client), ProgramDefect);
  }
  EXPECT_EQ(log.size(), 2u);
}

// A notifier whose state is a counter, to observe watching and notification.
class CounterNotifier : public Notifier<int> {
 public:
  int build() override { return 0; }
  void increment() { publish(state() + 1); }
  // Publishes an unchanged value, to show that notification does not depend on a comparison with
  // the old state.
  void touch() { publish(state()); }
};

TEST(ProviderContainer, WatchersRecomputeWhenTheWatchedValueChanges) {
  VirtualScheduler scheduler;
  const StateHolderProvider<CounterNotifier, int> counter{"counter",
                                                          [] { return std::make_unique<CounterNotifier>(); }};
  int disposals = 0;
  const Provider<std::string> label{"label", [&](FactoryHandle& handle) {
                                      // Registered anew by each build. The callback of the first
                                      // build runs when the label is recomputed, not only when the
                                      // container goes, so one change of the counter gives one
                                      // disposal while the second build's callback is still
                                      // waiting.
                                      handle.onDispose([&] { ++disposals; });
                                      return "n=" + std::to_string(handle.watch(counter));
                                    }};
  const Provider<std::string> reader{
      "reader", [&](FactoryHandle& handle) { return "n=" + std::to_string(handle.read(counter)); }};
  ProviderContainer container(scheduler);
  // These first reads must come before the increment: the label starts watching the counter only
  // when its factory runs.
  EXPECT_EQ(container.read(label), "n=0");
  EXPECT_EQ(container.read(reader), "n=0");
  int notified = 0;
  auto subscription = container.listen(counter, [&] { ++notified; });
  container.notifier(counter).increment();
  EXPECT_EQ(container.read(label), "n=1");
  EXPECT_EQ(disposals, 1);
  EXPECT_EQ(container.read(reader), "n=0") << "read does not subscribe";
  container.notifier(counter).touch();
  EXPECT_EQ(notified, 2) << "every assignment notifies, equal or not";
  subscription.cancel();
  container.notifier(counter).increment();
  EXPECT_EQ(notified, 2);
}

// A notifier that follows another value through its handle keeps its own
// state: it hears each change and is not built again, as a watcher would be.
TEST(ProviderContainer, ANotifierListeningThroughItsHandleIsNotRecomputed) {
  VirtualScheduler scheduler;
  const StateHolderProvider<CounterNotifier, int> counter{"counter",
                                                          [] { return std::make_unique<CounterNotifier>(); }};
  int builds = 0;
  struct Follower : Notifier<int> {
    const StateHolderProvider<CounterNotifier, int>& followed;
    int& builds;
    Subscription subscription;
    Follower(const StateHolderProvider<CounterNotifier, int>& f, int& b) : followed(f), builds(b) {}
    int build() override {
      ++builds;
      // Adds to its own state and does not look at the counter, so the result depends on how often
      // it was told: two changes give 0, 10, 20. A rebuild would put the state back to 0.
      subscription = handle().listen(followed, [this] { publish(state() + 10); });
      return 0;
    }
  };
  const StateHolderProvider<Follower, int> follower{
      "follower", [&] { return std::make_unique<Follower>(counter, builds); }};
  ProviderContainer container(scheduler);
  // Builds the follower, and with it the listener. Increments made before this read would go
  // unheard.
  EXPECT_EQ(container.read(follower), 0);
  container.notifier(counter).increment();
  container.notifier(counter).increment();
  EXPECT_EQ(container.read(follower), 20);
  EXPECT_EQ(builds, 1);
}

// --- listeners that throw ----------------------------------------------------

// Each listener and each dependent runs on its own: one that throws
// neither stops the others nor leaves the change half told. The first
// failure then reaches whoever made the change.
TEST(ProviderContainer, AListenerThatThrowsDoesNotStopTheOthers) {
  VirtualScheduler scheduler;
  const StateHolderProvider<CounterNotifier, int> counter{"counter",
                                                          [] { return std::make_unique<CounterNotifier>(); }};
  const Provider<int> doubled{"doubled", [&](FactoryHandle& handle) { return handle.watch(counter) * 2; }};
  ProviderContainer container(scheduler);
  std::vector<std::string> heard;
  // The two throwing listeners use unrelated exception types, so the type that reaches the caller
  // of increment() tells which failure came first.
  auto first = container.listen(counter, [&] {
    heard.push_back("first");
    throw Outage{};
  });
  auto second = container.listen(counter, [&] { heard.push_back("second"); });
  // Nothing has read doubled yet, so listening must itself compute it; otherwise it would not be
  // watching the counter when the increment comes.
  auto ofDoubled = container.listen(doubled, [&] {
    heard.push_back("doubled");
    throw std::logic_error("a listener's defect");
  });
  auto third = container.listen(counter, [&] { heard.push_back("third"); });

  EXPECT_THROW(container.notifier(counter).increment(), std::logic_error) << "the first failure, the dependent's";
  // Though subscribed third, the listener of doubled is heard first: dependents are brought up to
  // date, and their listeners told, before the counter's own listeners run in the order they
  // subscribed.
  EXPECT_EQ(heard, (std::vector<std::string>{"doubled", "first", "second", "third"}));
  // The new value stands although listeners threw while it was being announced.
  EXPECT_EQ(container.read(doubled), 2);
  heard.clear();
  EXPECT_THROW(container.notifier(counter).increment(), std::logic_error);
  EXPECT_EQ(heard, (std::vector<std::string>{"doubled", "first", "second", "third"})) << "and again next time";
}

// The real scheduler's timers run from Qt's event loop, the last place a
// failure can stop: there it ends, and the other timers still run.
TEST(QtScheduler, ATaskThatThrowsEndsAtTheEventLoop) {
  QtScheduler scheduler;
  std::vector<int> ran;
  scheduler.schedule(std::chrono::milliseconds(1), [&] {
    ran.push_back(1);
    throw Outage{};
  });
  scheduler.schedule(std::chrono::milliseconds(2), [&] { ran.push_back(2); });
  // Waiting here runs the event loop, without which neither timer would fire. It returns once both
  // tasks have run, or gives up after five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() >= 2; }, 5000));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// At namespace scope, the lambda can name the provider without capturing it. The name is used only
// when the factory runs, after the provider has been initialised.
const Provider<int> selfish{"selfish", [](FactoryHandle& handle) { return handle.watch(selfish) + 1; }};

TEST(ProviderContainer, DependingOnItselfIsADefect) {
  VirtualScheduler scheduler;
  ProviderContainer container(scheduler);
  // The inner watch meets a computation that is still under way, and has to be refused there, or
  // the factory would call itself without end.
  EXPECT_THROW(container.read(selfish), ProgramDefect);
  EXPECT_EQ(scheduler.pending(), 0u) << "no retry for a defect";
}

// --- retry policy ----------------------------------------------------------

TEST(RetryPolicy, DelaysDoubleFrom200UpTo6400ForTenRetries) {
  // The index is the number of retries already made: 200 doubled n times, held at 6400 from n = 5
  // on (200 * 32).
  const std::vector<long long> expected{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(RetryPolicy::delayFor(n));
    EXPECT_EQ(RetryPolicy::delayFor(n)->count(), expected[static_cast<std::size_t>(n)]);
  }
  EXPECT_FALSE(RetryPolicy::delayFor(10));
}

TEST(RetryPolicy, TellsOutsideWorldFailuresFromDefects) {
  struct Row {
    const char* name;
    std::exception_ptr failure;
    bool retryable;
  };
  // std::bad_variant_access has its own row because it derives straight from std::exception, so a
  // test for logic_error alone would miss it. The thrown int shows that an unrecognised failure
  // counts as retryable.
  const std::vector<Row> rows{
      {"runtime error", std::make_exception_ptr(Outage{}), true},
      {"program defect", std::make_exception_ptr(ProgramDefect("x")), false},
      {"logic error", std::make_exception_ptr(std::invalid_argument("x")), false},
      {"bad variant access", std::make_exception_ptr(std::bad_variant_access{}), false},
      {"dependency failure", std::make_exception_ptr(DependencyFailure("p", nullptr)), false},
      {"non-standard throw", std::make_exception_ptr(42), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RetryPolicy::isRetryable(row.failure), row.retryable);
  }
}

// The container's retries, on a provider whose every computation fails for
// a reason of the outside world: ten retries, 200 ms doubling up to 6400
// ms, each counted from the failed attempt; watchers hear of each failure.
TEST(Provider, FullRetryScheduleInVirtualTime) {
  VirtualScheduler scheduler;
  std::vector<std::chrono::milliseconds> startedAt;
  const Provider<int> flaky{"flaky", [&](FactoryHandle&) -> int {
                              startedAt.push_back(scheduler.now());
                              throw Outage{};
                            }};
  ProviderContainer container(scheduler);
  EXPECT_THROW(container.read(flaky), Outage);
  int heard = 0;
  // Subscribed after the first attempt has failed, so that attempt is not counted: 11 attempts,
  // but 10 notifications.
  auto subscription = container.listen(flaky, [&] { ++heard; });
  while (scheduler.runNext()) EXPECT_THROW(container.read(flaky), Outage) << "attempt " << startedAt.size();
  // Running sums of the delays: 0, then +200, +400 = 600, +800 = 1400, up to 6200, then five steps
  // of 6400 to 38200. The reads in the loop add no entries, since a read of a failed provider
  // rethrows without a new attempt.
  const std::vector<long long> expectedStarts{0, 200, 600, 1400, 3000, 6200, 12600, 19000, 25400, 31800, 38200};
  ASSERT_EQ(startedAt.size(), expectedStarts.size()) << "11 attempts in all";
  for (std::size_t i = 0; i < expectedStarts.size(); ++i) EXPECT_EQ(startedAt[i].count(), expectedStarts[i]);
  EXPECT_EQ(heard, 10) << "one change per retry, the last one failing for good";
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(Provider, ADefectFailsAtOnceWithoutRetry) {
  VirtualScheduler scheduler;
  int attempts = 0;
  const Provider<int> broken{"broken", [&](FactoryHandle&) -> int {
                               ++attempts;
                               throw ProgramDefect("wrong type");
                             }};
  ProviderContainer container(scheduler);
  EXPECT_THROW(container.read(broken), ProgramDefect);
  EXPECT_EQ(scheduler.pending(), 0u);
  // Also shows that the failure was not recomputed within the read.
  EXPECT_EQ(attempts, 1);
}

TEST(Provider, FailureOfAProviderItUsesIsNotRetriedByTheUser) {
  VirtualScheduler scheduler;
  int upstreamBuilds = 0;
  int downstreamAttempts = 0;
  const Provider<int> upstream{"upstream", [&](FactoryHandle&) -> int {
                                 ++upstreamBuilds;
                                 throw Outage{};
                               }};
  const Provider<int> downstream{"downstream", [&](FactoryHandle& handle) {
                                   ++downstreamAttempts;
                                   return handle.watch(upstream);
                                 }};
  ProviderContainer container(scheduler);
  // The user sees DependencyFailure, not the Outage beneath it. That type is not retryable, which
  // is what keeps a single outage from being retried at each level of a chain.
  EXPECT_THROW(container.read(downstream), DependencyFailure);
  // Only the upstream provider's own retry is pending.
  EXPECT_EQ(scheduler.pending(), 1u);
  // Runs the upstream's retry, which fails again and brings its builds to 2.
  scheduler.runNext();
  EXPECT_EQ(upstreamBuilds, 2);
}

TEST(Provider, DisposalCancelsAPendingRetry) {
  VirtualScheduler scheduler;
  const Provider<int> flaky{"flaky", [&](FactoryHandle&) -> int { throw Outage{}; }};
  // Held by pointer so that it can be destroyed while the scheduler is still there to be asked. A
  // retry left behind would call into a container that no longer exists.
  auto container = std::make_unique<ProviderContainer>(scheduler);
  EXPECT_THROW(container->read(flaky), Outage);
  EXPECT_EQ(scheduler.pending(), 1u);
  container.reset();
  EXPECT_EQ(scheduler.pending(), 0u) << "disposal cancels the pending retry";
}

// The one retry loop, as the container and the rates' owner count it.
TEST(Retries, CountsEachRetryUpToTheLastAndNeverRetriesADefect) {
  Retries retries;
  const auto outage = std::make_exception_ptr(Outage{});
  std::vector<long long> delays;
  while (const auto delay = retries.after(outage)) delays.push_back(delay->count());
  EXPECT_EQ(delays, (std::vector<long long>{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400}));
  EXPECT_FALSE(retries.after(outage)) << "none left";

  // A new counter is needed: the first has used up its ten retries and would refuse any failure,
  // defect or not.
  Retries fresh;
  EXPECT_FALSE(fresh.after(std::make_exception_ptr(ProgramDefect("x"))));
  EXPECT_EQ(fresh.after(outage)->count(), 200) << "a defect is not counted as a retry";
}

TEST(Provider, SynchronousFailureIsRetriedAndReadsRethrowMeanwhile) {
  VirtualScheduler scheduler;
  int builds = 0;
  const Provider<int> flaky{"flaky", [&](FactoryHandle&) -> int {
                              // Builds 1 and 2 fail and build 3 gives 5. Each runNext makes one
                              // build; if a read made one too, the second read would already be
                              // build 3 and return 5 where a throw is expected.
                              if (++builds < 3) throw Outage{};
                              return 5;
                            }};
  ProviderContainer container(scheduler);
  EXPECT_THROW(container.read(flaky), Outage);
  scheduler.runNext();
  EXPECT_THROW(container.read(flaky), Outage);
  scheduler.runNext();
  EXPECT_EQ(container.read(flaky), 5);
}

}  // namespace
}  // namespace orvanta
