#include "presentation/providers/live_rates_provider.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>

#include "presentation/providers/rates_freshness.h"
#include "presentation/providers/rates_provider.h"
#include "platform/scheduling/virtual_scheduler.h"

using namespace std::chrono_literals;

namespace orvanta {
namespace {

using Time = RatesFreshness::Time;
const Time t0 = Time{} + std::chrono::hours(24 * 365 * 50);

Rate flat(double mid) {
  return Rate{mid, mid, mid};
}

RatesSnapshot snapshotOf(std::initializer_list<std::pair<const char*, double>> rates) {
  RateTable table;
  for (const auto& [code, mid] : rates) table.set(code, flat(mid));
  return RatesSnapshot(table);
}

const RatesSnapshot everySource =
    snapshotOf({{"BCV", 36.5}, {"MON", 40}, {"EUR", 39.7}, {"USDT", 41}, {"ETH", 120000}});

// --- The rules ---------------------------------------------------------

TEST(RatesFreshness, WhenARefreshIsDue) {
  const auto complete = RatesFreshness{}.afterFetch(everySource, t0);
  const auto lacking = RatesFreshness{}.afterFetch(snapshotOf({{"BCV", 36.5}}), t0);
  const auto failed = RatesFreshness{}.afterFetch(std::nullopt, t0);
  struct Row {
    const char* name;
    const RatesFreshness& state;
    std::chrono::seconds after;
    bool due;
  } rows[] = {
      {"complete, just fetched", complete, 0s, false},
      {"complete, 30 s on", complete, 30s, false},
      {"complete, just under 10 min", complete, 599s, false},
      {"complete, 10 min on", complete, 600s, true},
      {"lacking a source, 29 s on", lacking, 29s, false},
      {"lacking a source, 30 s on", lacking, 30s, true},
      {"failed, 29 s on", failed, 29s, false},
      {"failed, 30 s on", failed, 30s, true},
      {"complete, clock set back", complete, -60s, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.state.refreshDue(t0 + row.after), row.due);
  }
  EXPECT_FALSE(RatesFreshness{}.refreshDue(t0)) << "nothing has ended yet: the first fetch is out";
}

TEST(RatesFreshness, ACompleteFetchLongAgoIsDueEvenAfterARecentIncompleteOne) {
  const auto state =
      RatesFreshness{}.afterFetch(everySource, t0).afterFetch(snapshotOf({{"BCV", 37}}), t0 + 9min);
  EXPECT_FALSE(state.refreshDue(t0 + 9min + 20s)) << "too soon after the incomplete fetch";
  EXPECT_TRUE(state.refreshDue(t0 + 9min + 30s));
}

TEST(RatesFreshness, AnUnansweredSourceKeepsItsLastRateForADayAtMost) {
  const auto first = RatesFreshness{}.afterFetch(everySource, t0);
  const auto partial = snapshotOf({{"BCV", 37}, {"EUR", 40}});

  const auto soon = first.afterFetch(partial, t0 + 23h);
  EXPECT_EQ(soon.snapshot().bsPerUnitOf("BCV"), 37) << "what came replaces what was shown";
  EXPECT_EQ(soon.snapshot().bsPerUnitOf("USDT"), 41) << "kept: fetched 23 h ago";
  EXPECT_EQ(soon.snapshot().bsPerUnitOf("ETH"), 120000);

  const auto late = soon.afterFetch(partial, t0 + 24h);
  EXPECT_FALSE(late.snapshot().rates().contains("USDT")) << "a day old: missing";
  EXPECT_FALSE(late.snapshot().rates().contains("MON"));
  EXPECT_EQ(late.snapshot().bsPerUnitOf("EUR"), 40);

  const auto failedSoon = first.afterFetch(std::nullopt, t0 + 1h);
  EXPECT_EQ(failedSoon.snapshot(), first.snapshot()) << "a failed fetch keeps every recent rate";
}

// --- The notifier in a container ----------------------------------------

// A fetch held open until the test settles it.
struct PendingFetch {
  std::coroutine_handle<> waiting;
  std::optional<RatesSnapshot> result;
  bool fail = false;
};

// Awaits a PendingFetch; copyable, since the task may take the awaiter by value.
struct Gate {
  std::shared_ptr<PendingFetch> fetch;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { fetch->waiting = handle; }
  RatesSnapshot await_resume() {
    if (fetch->fail) throw std::runtime_error("every source failed");
    return *fetch->result;
  }
};

class ScriptedRepository final : public RatesRepository {
 public:
  QCoro::Task<RatesSnapshot> fetchLatest() override {
    ++fetches;
    auto fetch = std::make_shared<PendingFetch>();
    gates.push_back(fetch);
    // A named awaiter: g++ 12 destroys a temporary one in co_await twice.
    Gate gate{fetch};
    RatesSnapshot snapshot = co_await gate;
    co_return snapshot;
  }
  void answer(RatesSnapshot snapshot) { settle(std::move(snapshot), false); }
  void failAll() { settle(RatesSnapshot(), true); }
  bool waiting() const { return !gates.empty(); }

  int fetches = 0;
  std::deque<std::shared_ptr<PendingFetch>> gates;

 private:
  void settle(RatesSnapshot snapshot, bool fail) {
    ASSERT_FALSE(gates.empty());
    auto fetch = gates.front();
    gates.pop_front();
    fetch->result = std::move(snapshot);
    fetch->fail = fail;
    fetch->waiting.resume();
  }
};

class LiveRatesTest : public ::testing::Test {
 protected:
  LiveRatesTest()
      : container(scheduler,
                  {ratesRepositoryProvider.fixedTo(repository), ratesClockProvider.fixedTo([this] { return now; })}) {
    subscription = container.listen(liveRatesProvider, [this] { ++redraws; });
  }
  // A fetch a test left open ends here, or its coroutine frames would leak.
  ~LiveRatesTest() override {
    while (repository->waiting()) repository->failAll();
  }

  Eventual<RatesSnapshot> shown() { return container.read(liveRatesProvider); }
  void panelShown() { container.notifier(liveRatesProvider).panelShown(); }

  VirtualScheduler scheduler;
  std::shared_ptr<ScriptedRepository> repository = std::make_shared<ScriptedRepository>();
  Time now = t0;
  ProviderContainer container;
  Subscription subscription;
  int redraws = 0;
};

TEST_F(LiveRatesTest, AfterAStartWithEverySourceDownASummon30sLaterFillsTheRows) {
  ASSERT_TRUE(shown().isLoading());
  repository->answer(RatesSnapshot());  // every source left out
  ASSERT_TRUE(shown().hasValue());

  now = t0 + 29s;
  panelShown();
  EXPECT_EQ(repository->fetches, 1) << "a summon sooner does not fetch";

  now = t0 + 30s;
  panelShown();
  ASSERT_EQ(repository->fetches, 2);
  EXPECT_FALSE(shown().isLoading()) << "a refresh never shows loading";
  repository->answer(everySource);
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(*shown().value(), everySource);
}

TEST_F(LiveRatesTest, ARefreshKeepsTheRowsUntilItEndsAndNeverRunsTwice) {
  repository->answer(everySource);
  now = t0 + 10min;
  panelShown();
  panelShown();
  EXPECT_EQ(repository->fetches, 2) << "one refresh at a time";
  const int redrawsBefore = redraws;
  EXPECT_EQ(*shown().value(), everySource);

  const auto newer = snapshotOf({{"BCV", 37}, {"MON", 41}, {"EUR", 40}, {"USDT", 42}, {"ETH", 130000}});
  repository->answer(newer);
  EXPECT_EQ(*shown().value(), newer);
  EXPECT_GT(redraws, redrawsBefore);

  now = t0 + 15min;
  panelShown();
  EXPECT_EQ(repository->fetches, 2) << "complete 5 min ago: not stale";
}

TEST_F(LiveRatesTest, AFailedRefreshKeepsWhatIsShown) {
  repository->answer(everySource);
  now = t0 + 10min;
  panelShown();
  repository->failAll();
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(*shown().value(), everySource);

  now = t0 + 10min + 30s;
  panelShown();
  EXPECT_EQ(repository->fetches, 3) << "after a failure, asked again 30 s on";
}

TEST_F(LiveRatesTest, NothingIsFetchedWhileTheFirstFetchIsOutOrWithoutAShow) {
  now = t0 + 1h;
  panelShown();
  EXPECT_EQ(repository->fetches, 1);
  repository->answer(everySource);
  now = t0 + 5h;
  EXPECT_EQ(repository->fetches, 1) << "time alone fetches nothing";
  EXPECT_EQ(scheduler.pending(), 0u) << "and sets no timer";
}

// The sanitizer build tells a touch of the gone notifier.
TEST(LiveRatesTearDown, ARefreshEndingAfterTheNotifierIsGoneReachesNothing) {
  VirtualScheduler scheduler;
  auto repository = std::make_shared<ScriptedRepository>();
  Time now = t0;
  {
    ProviderContainer container(scheduler, {ratesRepositoryProvider.fixedTo(repository),
                                            ratesClockProvider.fixedTo([&now] { return now; })});
    Subscription subscription = container.listen(liveRatesProvider, [] {});
    repository->answer(everySource);
    now = t0 + 10min;
    container.notifier(liveRatesProvider).panelShown();
    ASSERT_EQ(repository->fetches, 2);
    subscription.cancel();
  }
  ASSERT_TRUE(repository->waiting());
  repository->answer(everySource);
  EXPECT_FALSE(repository->waiting());
}

}  // namespace
}  // namespace orvanta
