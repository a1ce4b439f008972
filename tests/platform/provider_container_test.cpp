#include "platform/providers/provider_container.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <stdexcept>
#include <variant>
#include <vector>

#include "domain/failures.h"
#include "platform/providers/eventual_provider.h"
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
  Outage() : std::runtime_error("outage") {}
};

TEST(ProviderContainer, ComputesOnFirstUseAndKeepsTheValue) {
  VirtualScheduler scheduler;
  int builds = 0;
  const Provider<int> counter{"counter", [&](FactoryHandle&) { return ++builds; }};
  ProviderContainer container(scheduler);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(container.read(counter), 1);
  EXPECT_EQ(container.read(counter), 1);
  EXPECT_EQ(builds, 1);
}

TEST(ProviderContainer, OverrideReplacesTheFactory) {
  VirtualScheduler scheduler;
  const Provider<int> value{"value", [](FactoryHandle&) -> int { throw ProgramDefect("not overridden"); }};
  const Provider<int> doubled{"doubled", [&](FactoryHandle& handle) { return handle.watch(value) * 2; }};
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
                                   handle.onDispose([&] { log.push_back("repository"); });
                                   return handle.watch(client) + 1;
                                 }};
  {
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
  void touch() { publish(state()); }
};

TEST(ProviderContainer, WatchersRecomputeWhenTheWatchedValueChanges) {
  VirtualScheduler scheduler;
  const StateHolderProvider<CounterNotifier, int> counter{"counter",
                                                          [] { return std::make_unique<CounterNotifier>(); }};
  int disposals = 0;
  const Provider<std::string> label{"label", [&](FactoryHandle& handle) {
                                      handle.onDispose([&] { ++disposals; });
                                      return "n=" + std::to_string(handle.watch(counter));
                                    }};
  const Provider<std::string> reader{
      "reader", [&](FactoryHandle& handle) { return "n=" + std::to_string(handle.read(counter)); }};
  ProviderContainer container(scheduler);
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
  auto first = container.listen(counter, [&] {
    heard.push_back("first");
    throw Outage{};
  });
  auto second = container.listen(counter, [&] { heard.push_back("second"); });
  auto ofDoubled = container.listen(doubled, [&] {
    heard.push_back("doubled");
    throw std::logic_error("a listener's defect");
  });
  auto third = container.listen(counter, [&] { heard.push_back("third"); });

  EXPECT_THROW(container.notifier(counter).increment(), std::logic_error) << "the first failure, the dependent's";
  EXPECT_EQ(heard, (std::vector<std::string>{"doubled", "first", "second", "third"}));
  EXPECT_EQ(container.read(doubled), 2);
  heard.clear();
  EXPECT_THROW(container.notifier(counter).increment(), std::logic_error);
  EXPECT_EQ(heard, (std::vector<std::string>{"doubled", "first", "second", "third"})) << "and again next time";
}

// A coroutine's result that arrives when the test opens the gate.
struct Gate {
  // What co_await takes: the task may copy it, so it points back.
  struct Wait {
    Gate& gate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate.waiting = handle; }
    void await_resume() const noexcept {}
  };

  std::coroutine_handle<> waiting;
  void open() { std::exchange(waiting, {}).resume(); }
};

QCoro::Task<int> valueAfter(Gate& gate, int v) {
  co_await Gate::Wait{gate};
  co_return v;
}

// A listener that throws when an asynchronous value arrives: the failure
// ends at the coroutine that delivered it, the value stands and the other
// listeners hear of it.
TEST(EventualProvider, AListenerThatThrowsEndsAtTheCoroutineThatDeliveredTheValue) {
  VirtualScheduler scheduler;
  Gate gate;
  const EventualProvider<int> later{"later", [&](FactoryHandle&) { return valueAfter(gate, 7); }};
  ProviderContainer container(scheduler);
  int heard = 0;
  auto throwing = container.listen(later, [] { throw Outage{}; });
  auto counting = container.listen(later, [&] { ++heard; });
  ASSERT_TRUE(container.read(later).isLoading());
  EXPECT_NO_THROW(gate.open());
  ASSERT_TRUE(container.read(later).hasValue());
  EXPECT_EQ(*container.read(later).value(), 7);
  EXPECT_EQ(heard, 1);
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
  QElapsedTimer clock;
  clock.start();
  while (ran.size() < 2 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

const Provider<int> selfish{"selfish", [](FactoryHandle& handle) { return handle.watch(selfish) + 1; }};

TEST(ProviderContainer, DependingOnItselfIsADefect) {
  VirtualScheduler scheduler;
  ProviderContainer container(scheduler);
  EXPECT_THROW(container.read(selfish), ProgramDefect);
  EXPECT_EQ(scheduler.pending(), 0u) << "no retry for a defect";
}

// --- retry policy ----------------------------------------------------------

TEST(RetryPolicy, DelaysDoubleFrom200UpTo6400ForTenRetries) {
  const std::vector<long long> expected{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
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

// An asynchronous provider whose every attempt is recorded and settled by
// the test through a pending coroutine, or fails at once.
struct AttemptLog {
  std::vector<std::chrono::milliseconds> startedAt;
};

QCoro::Task<int> failNow() {
  throw Outage{};
  co_return 0;
}

QCoro::Task<int> defectNow() {
  throw ProgramDefect("wrong type");
  co_return 0;
}

QCoro::Task<int> valueNow(int v) { co_return v; }

TEST(EventualProvider, FullRetryScheduleInVirtualTime) {
  VirtualScheduler scheduler;
  AttemptLog log;
  const EventualProvider<int> flaky{"flaky", [&](FactoryHandle&) {
                                      log.startedAt.push_back(scheduler.now());
                                      return failNow();
                                    }};
  ProviderContainer container(scheduler);
  std::vector<bool> loadingSeen;
  auto subscription = container.listen(flaky, [&] { loadingSeen.push_back(container.read(flaky).isLoading()); });

  // Each attempt fails at once, so each delay counts from the attempt's start.
  while (scheduler.runNext()) {
    const auto& state = container.read(flaky);
    if (log.startedAt.size() <= 10) {
      EXPECT_TRUE(state.isLoading()) << "attempt " << log.startedAt.size();
      EXPECT_TRUE(state.failure()) << "loading carries the last failure";
    }
  }
  const std::vector<long long> expectedStarts{0, 200, 600, 1400, 3000, 6200, 12600, 19000, 25400, 31800, 38200};
  ASSERT_EQ(log.startedAt.size(), expectedStarts.size()) << "11 attempts in all";
  for (std::size_t i = 0; i < expectedStarts.size(); ++i) EXPECT_EQ(log.startedAt[i].count(), expectedStarts[i]);

  const auto& final = container.read(flaky);
  EXPECT_FALSE(final.isLoading());
  EXPECT_TRUE(final.hasFailed());
  EXPECT_THROW(std::rethrow_exception(final.failure()), Outage);
  ASSERT_FALSE(loadingSeen.empty());
  EXPECT_FALSE(loadingSeen.back()) << "watchers hear of the failure once the last retry fails";
  EXPECT_EQ(std::count(loadingSeen.begin(), loadingSeen.end(), false), 1);
}

TEST(EventualProvider, ADefectFailsAtOnceWithoutRetry) {
  VirtualScheduler scheduler;
  int attempts = 0;
  const EventualProvider<int> broken{"broken", [&](FactoryHandle&) {
                                       ++attempts;
                                       return defectNow();
                                     }};
  ProviderContainer container(scheduler);
  EXPECT_TRUE(container.read(broken).hasFailed());
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_EQ(attempts, 1);
}

TEST(EventualProvider, RecoversWithTheValueOfALaterAttempt) {
  VirtualScheduler scheduler;
  int attempts = 0;
  const EventualProvider<int> flaky{"flaky", [&](FactoryHandle&) { return ++attempts == 1 ? failNow() : valueNow(7); }};
  ProviderContainer container(scheduler);
  int notified = 0;
  auto subscription = container.listen(flaky, [&] { ++notified; });
  EXPECT_TRUE(container.read(flaky).isLoading());
  scheduler.advanceBy(199ms);
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(container.read(flaky).isLoading());
  scheduler.advanceBy(1ms);
  EXPECT_EQ(attempts, 2);
  ASSERT_TRUE(container.read(flaky).hasValue());
  EXPECT_EQ(*container.read(flaky).value(), 7);
  EXPECT_FALSE(container.read(flaky).isLoading());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(EventualProvider, FailureOfAProviderItUsesIsNotRetriedByTheUser) {
  VirtualScheduler scheduler;
  int upstreamBuilds = 0;
  int downstreamAttempts = 0;
  const Provider<int> upstream{"upstream", [&](FactoryHandle&) -> int {
                                 ++upstreamBuilds;
                                 throw Outage{};
                               }};
  const EventualProvider<int> downstream{"downstream", [&](FactoryHandle& handle) {
                                           ++downstreamAttempts;
                                           return valueNow(handle.watch(upstream));
                                         }};
  ProviderContainer container(scheduler);
  const auto& state = container.read(downstream);
  EXPECT_TRUE(state.hasFailed());
  EXPECT_THROW(std::rethrow_exception(state.failure()), DependencyFailure);
  // Only the upstream provider's own retry is pending.
  EXPECT_EQ(scheduler.pending(), 1u);
  scheduler.runNext();
  EXPECT_EQ(upstreamBuilds, 2);
}

TEST(EventualProvider, ResultsArrivingAfterDisposalAreIgnored) {
  VirtualScheduler scheduler;
  const EventualProvider<int> flaky{"flaky", [&](FactoryHandle&) { return failNow(); }};
  auto container = std::make_unique<ProviderContainer>(scheduler);
  EXPECT_TRUE(container->read(flaky).isLoading());
  EXPECT_EQ(scheduler.pending(), 1u);
  container.reset();
  EXPECT_EQ(scheduler.pending(), 0u) << "disposal cancels the pending retry";
}

TEST(Provider, SynchronousFailureIsRetriedAndReadsRethrowMeanwhile) {
  VirtualScheduler scheduler;
  int builds = 0;
  const Provider<int> flaky{"flaky", [&](FactoryHandle&) -> int {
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
