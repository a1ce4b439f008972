/*
 * Tests the rules for when rates are fetched again and how long old ones stay, first on plain
 * RatesFreshness values, then through the notifier in a ProviderContainer. The notifier tests run
 * in virtual time on one thread: a scripted repository holds each fetch open until the test
 * answers or fails it, and a wall clock derived from the scheduler ages the rates. Settling a
 * fetch resumes the waiting coroutine inside the call, so a test can check the screen state on the
 * next line. Kept rates pass through a real file in a temporary folder, which has to be written
 * before the container is first used.
 */
#include "presentation/providers/rates_provider.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "data/repositories/rates_cache.h"
#include "fixture_rates.h"
#include "data/sources/rates_cache_file.h"
#include "domain/failures.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/providers/rates_freshness.h"
#include "presentation/providers/wall_clock_provider.h"

using namespace std::chrono_literals;

namespace orvanta {
namespace {

using Time = RatesFreshness::Time;
const Time t0 = std::chrono::sys_days{std::chrono::December / 16 / 2026} + 12h;

// A rate received at `receivedAt`.
Rate receivedRate(double mid, Time receivedAt = t0) {
  // The same moment serves as the rate's own time and as its receipt, so one argument sets its age
  // for the expiry rule.
  return Rate{mid, mid, mid, receivedAt, RateTimeKind::received, receivedAt};
}

// A wall clock that reads `now`, in UTC: the rates' rules read only its
// moment.
Override wallClockAt(std::function<Time()> now) {
  // The second function is the clock's offset from UTC, held at zero.
  return wallClockProvider.fixedTo(WallClock{std::move(now), [](Time) { return std::chrono::seconds(0); }});
}

RatesSnapshot snapshotOf(std::initializer_list<std::pair<const char*, double>> rates, Time receivedAt = t0) {
  RateTable table;
  for (const auto& [code, mid] : rates) table.set(code, receivedRate(mid, receivedAt));
  return RatesSnapshot(table);
}

// The fixture's rates, each received at t0.
RatesSnapshot fixtureReceivedAt(Time receivedAt) {
  RateTable table;
  // Held in a named variable so that the table outlives the loop over its entries.
  const RateTable fixture = testing::fixtureRates();
  // Each pair is taken by value: the copy gets the new times and goes into the new table, while
  // the fixture stays as it was.
  for (auto [code, rate] : fixture.entries()) {
    rate.time = rate.receivedAt = receivedAt;
    table.set(code, rate);
  }
  return RatesSnapshot(table);
}

// Defined after t0 because objects at namespace scope in one file are initialised in the order
// they are written. Tests take it as the answer that lacks no source.
const RatesSnapshot everySource = fixtureReceivedAt(t0);

// --- The rules ---------------------------------------------------------

TEST(RatesFreshness, WhenARefreshIsDue) {
  // afterFetch returns a new state and leaves the one it is called on alone, so `complete` can be
  // both a row of its own and the base of failedAfterComplete.
  const auto complete = RatesFreshness{}.afterFetch(everySource, t0);
  const auto lacking = RatesFreshness{}.afterFetch(snapshotOf({{"BCV", 36.5}}), t0);
  const auto failed = RatesFreshness{}.afterFetch(std::nullopt, t0);
  // A complete fetch, then one that failed 10 minutes on.
  const auto failedAfterComplete = complete.afterFetch(std::nullopt, t0 + 10min);
  struct Row {
    const char* name;
    // Refers to the states above, which live until the test ends.
    const RatesFreshness& state;
    // Counted from t0, not from the last fetch: for failedAfterComplete, whose failure came at 600
    // s, 629 s means 29 s of rest and 630 s means 30 s.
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
      {"failed 3 s ago, complete 10 min before", failedAfterComplete, 603s, false},
      {"failed 29 s ago, complete 10 min before", failedAfterComplete, 629s, false},
      {"failed 30 s ago, complete 10 min before", failedAfterComplete, 630s, true},
  };
  // Two waits are at work: 600 s after a complete fetch, 30 s after one that failed or lacked a
  // source. The row at -60 s shows that a clock standing before the last fetch makes a refresh due
  // at once, or a clock set back could hold refreshes off for as long as it was moved.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.state.refreshDue(t0 + row.after), row.due);
  }
  EXPECT_FALSE(RatesFreshness{}.refreshDue(t0)) << "nothing has ended yet: the first fetch is out";
}

TEST(RatesFreshness, ACompleteFetchLongAgoIsDueEvenAfterARecentIncompleteOne) {
  // The second fetch brings one source only, so its 30 s wait takes over. At 9 min 30 s the
  // complete fetch is 570 s old, still under its own 600 s, yet a refresh is due.
  const auto state =
      RatesFreshness{}.afterFetch(everySource, t0).afterFetch(snapshotOf({{"BCV", 37}}), t0 + 9min);
  EXPECT_FALSE(state.refreshDue(t0 + 9min + 20s)) << "too soon after the incomplete fetch";
  EXPECT_TRUE(state.refreshDue(t0 + 9min + 30s));
}

TEST(RatesFreshness, AnUnansweredSourceKeepsItsLastRateForSevenDaysSinceItsReceipt) {
  const auto first = RatesFreshness{}.afterFetch(everySource, t0);
  // Received on day 6, so at day 7 these two are one day old, while what is left from `first`
  // reaches the limit.
  const auto partial = snapshotOf({{"BCV", 37}, {"EUR", 41}}, t0 + 6 * 24h);

  // USDT is 167 hours old here, one hour under the limit of 168.
  const auto soon = first.afterFetch(partial, t0 + 6 * 24h + 23h);
  EXPECT_EQ(soon.snapshot().bsPerUnitOf("BCV"), 37) << "what came replaces what was shown";
  EXPECT_EQ(soon.snapshot().bsPerUnitOf("USDT"), 40) << "kept: received 6 days 23 h ago";
  EXPECT_EQ(soon.snapshot().rates().find("USDT")->receivedAt, t0) << "with its own receipt";

  // The limit itself counts as expired: at exactly 168 hours USDT and MON are dropped.
  const auto late = soon.afterFetch(partial, t0 + 7 * 24h);
  EXPECT_FALSE(late.snapshot().rates().contains("USDT")) << "7 days old: gone";
  EXPECT_FALSE(late.snapshot().rates().contains("MON"));
  EXPECT_EQ(late.snapshot().bsPerUnitOf("EUR"), 41);

  // nullopt stands for a fetch that failed, as against a snapshot that lacks some sources.
  const auto failedLater = first.afterFetch(std::nullopt, t0 + 3 * 24h);
  EXPECT_EQ(failedLater.snapshot(), first.snapshot()) << "a failed fetch keeps every rate younger than 7 days";
  EXPECT_TRUE(first.withoutExpired(t0 + 7 * 24h).rates.empty());
}

TEST(RatesFreshness, AZeroOrNegativeRateIsNeverKnownAndNeverCompletesAFetch) {
  const auto first = RatesFreshness{}.afterFetch(everySource, t0);
  // Every code is present, so this shows that a fetch is judged complete by usable rates and not
  // by the codes it names.
  const auto zeroes = snapshotOf({{"BCV", 0}, {"MON", -1}, {"EUR", 0}, {"USDT", 0}, {"ETH", 0}}, t0 + 10min);
  const auto after = first.afterFetch(zeroes, t0 + 10min);
  EXPECT_EQ(after.snapshot(), first.snapshot()) << "every last good rate stays";
  EXPECT_TRUE(after.lastIncomplete);
  EXPECT_TRUE(after.refreshDue(t0 + 10min + 30s)) << "asked again 30 s on, like a fetch that failed";
  EXPECT_FALSE(hasAnyKnownRate(zeroes));
  EXPECT_TRUE(RatesFreshness{}.afterFetch(zeroes, t0).rates.empty()) << "nor shown when nothing was before";
}

TEST(RatesFreshness, StartsWithTheKeptRatesThatMayStillBeShown) {
  // Two of the four survive: BCV is exactly 7 days old and MON is zero. ETH is set before USDT to
  // show that the order of entries does not follow the order of insertion.
  RateTable kept;
  kept.set("ETH", receivedRate(120000, t0 - 6 * 24h));
  kept.set("BCV", receivedRate(36.5, t0 - 7 * 24h));
  kept.set("MON", receivedRate(0, t0));
  kept.set("USDT", receivedRate(41, t0 - 1h));
  const auto start = RatesFreshness::startingWith(kept, t0);
  ASSERT_EQ(start.rates.size(), 2u);
  EXPECT_EQ(start.rates.entries()[0].first, "USDT") << "in display order";
  EXPECT_EQ(start.rates.entries()[1].first, "ETH");
  // Kept rates do not count as a fetch that ended, so refreshDue has nothing to measure from and
  // the first fetch still has to be asked for.
  EXPECT_FALSE(start.lastEnded);
}

// --- The notifier in a container ----------------------------------------

// A fetch held open until the test settles it.
struct PendingFetch {
  // Set when the fetch suspends and resumed once by settle(). The handle does not own the
  // coroutine, so a fetch that is never settled would never free its frame.
  std::coroutine_handle<> waiting;
  std::optional<RatesSnapshot> result;
  std::exception_ptr failure;
};

// Awaits a PendingFetch; copyable, since the task may take the awaiter by value.
struct Gate {
  // Shared, so that whichever copy of the gate the coroutine awaits, settle() reaches the same
  // state.
  std::shared_ptr<PendingFetch> fetch;

  // Always suspends, so no fetch can end before the test says so.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { fetch->waiting = handle; }
  RatesSnapshot await_resume() {
    // Looked at before the result, because settle() fills in a result even for a failure.
    if (fetch->failure) std::rethrow_exception(fetch->failure);
    return *fetch->result;
  }
};

// Each fetch waits for the test, unless `failingAtOnce` is set: then it
// fails with a network-like failure as soon as it is asked.
class ScriptedRepository final : public RatesRepository {
 public:
  QCoro::Task<RatesSnapshot> fetchLatest() override {
    ++fetches;
    // Thrown inside a coroutine, so it is stored in the task and reaches the caller when it awaits
    // the task, not at the call itself.
    if (failingAtOnce) throw std::runtime_error("connection refused");
    auto fetch = std::make_shared<PendingFetch>();
    // Queued before suspending, so waiting() is true as soon as the call to fetchLatest has
    // returned.
    gates.push_back(fetch);
    // A named awaiter: g++ 12 destroys a temporary one in co_await twice.
    Gate gate{fetch};
    RatesSnapshot snapshot = co_await gate;
    co_return snapshot;
  }
  void answer(RatesSnapshot snapshot) { settle(std::move(snapshot), nullptr); }
  // Fails the oldest open fetch only, with an error the container's policy retries; those queued
  // behind it stay open.
  void failAll() { settle(RatesSnapshot(), std::make_exception_ptr(std::runtime_error("every source failed"))); }
  // A ProgramDefect, unlike the runtime error above, ends the fetch with no retry.
  void failWithDefect() { settle(RatesSnapshot(), std::make_exception_ptr(ProgramDefect("misread"))); }
  bool waiting() const { return !gates.empty(); }

  int fetches = 0;
  bool failingAtOnce = false;
  std::deque<std::shared_ptr<PendingFetch>> gates;

 private:
  // Ends the oldest open fetch. The assertion returns from this function only, so a test that
  // settles with nothing open is marked as failed but runs on.
  void settle(RatesSnapshot snapshot, std::exception_ptr failure) {
    ASSERT_FALSE(gates.empty());
    auto fetch = gates.front();
    // Taken off the queue before resuming, since the resumed code may ask for another fetch and
    // waiting() must then tell of that one alone. The local pointer keeps the state alive
    // meanwhile.
    gates.pop_front();
    fetch->result = std::move(snapshot);
    fetch->failure = std::move(failure);
    // Runs the fetch, and whatever awaits it, up to the next suspension before returning.
    fetch->waiting.resume();
  }
};

// Keeps what it is given to record.
class ListRecorder final : public RatesRecorder {
 public:
  void record(const RateTable& received) override { records.push_back(received); }
  std::vector<RateTable> records;
};

// The notifier with its real rules, in virtual time: the wall clock moves
// with the scheduler's, from `start`.
class LiveRatesTest : public ::testing::Test {
 protected:
  // Made here and not with the container, because writeFile() uses the cache before the container
  // exists.
  LiveRatesTest() { cache = std::make_shared<RatesCacheFile>(dir.filePath("orvanta/rates.json")); }
  // A fetch a test left open ends here, or its coroutine frames would leak.
  ~LiveRatesTest() override {
    subscription.cancel();
    // The container goes before the loop below fails what is still open: with the notifier in
    // place, each failure would set up a retry instead of ending the fetch.
    container.reset();
    while (repository->waiting()) repository->failAll();
    // Writes must be over before the members go, as the temporary folder is removed with them.
    cache->waitForWritten();
  }

  // The container, made on first use so that a test may put a file first.
  ProviderContainer& c() {
    // Anything that calls c(), such as shown() or startFetching(), fixes the starting state, so a
    // test calls writeFile() ahead of them.
    if (!container) {
      container = std::make_unique<ProviderContainer>(
          scheduler, std::vector<Override>{ratesRepositoryProvider.fixedTo(repository), ratesCacheProvider.fixedTo(cache),
                                           ratesRecorderProvider.fixedTo(recorder),
                                           wallClockAt([this] { return now(); })});
      // Listening keeps a subscriber on the provider for the whole test and counts the changes it
      // is told of.
      subscription = container->listen(ratesProvider, [this] { ++redraws; });
    }
    return *container;
  }

  // The scheduler's time is the span since the test began, so advancing it ages the rates and
  // moves the retries together.
  Time now() const { return start + scheduler.now(); }
  // Reads what the screen would show. Not to be confused with the notifier's shown(), which
  // reports that the panel was opened and may start a refresh.
  RatesOnScreen shown() { return c().read(ratesProvider); }
  RatesNotifier& notifier() { return c().notifier(ratesProvider); }
  void startFetching() { notifier().wanted(); }
  void panelShown() { notifier().shown(); }
  // Runs every retry due, failing each attempt.
  void failEveryAttempt() {
    // Each round fails the open attempt and then runs the retry it set up, which opens the next
    // one. The loop ends when nothing is scheduled, that is, when the retries are spent.
    while (true) {
      if (repository->waiting()) repository->failAll();
      if (!scheduler.runNext()) break;
    }
  }

  void writeFile(const RateTable& rates) {
    // Waits for the write to finish, so the file is in place before the notifier starts from it.
    ASSERT_TRUE(cache->write(rates).result());
  }
  RateTable fileRates(Time at) {
    // A fetch's write may still be under way when answer() returns, so the read waits for it.
    cache->waitForWritten();
    return cache->read(at);
  }

  // Declared first, so it is destroyed last, after the cache and the container that use files in
  // it.
  QTemporaryDir dir;
  std::shared_ptr<RatesCacheFile> cache;
  VirtualScheduler scheduler;
  std::shared_ptr<ScriptedRepository> repository = std::make_shared<ScriptedRepository>();
  std::shared_ptr<ListRecorder> recorder = std::make_shared<ListRecorder>();
  Time start = t0;
  std::unique_ptr<ProviderContainer> container;
  Subscription subscription;
  int redraws = 0;
};

TEST_F(LiveRatesTest, NothingIsFetchedUntilTheRatesAreWanted) {
  ASSERT_TRUE(shown().isLoading());
  EXPECT_FALSE(shown().hasValue());
  EXPECT_EQ(repository->fetches, 0) << "reading the rates, as the first frame does, fetches nothing";
  startFetching();
  // The second call finds the first fetch still out and starts nothing.
  startFetching();
  EXPECT_EQ(repository->fetches, 1);
  EXPECT_TRUE(notifier().isFetching());
}

TEST_F(LiveRatesTest, AfterAStartWithEverySourceDownASummon30sLaterFillsTheRows) {
  startFetching();
  // An empty answer still ends the first fetch with a value, unlike attempts that all fail, which
  // end in hasFailed(). As it lacks every source, the 30 s wait applies.
  repository->answer(RatesSnapshot());  // every source left out
  ASSERT_TRUE(shown().hasValue());

  scheduler.advanceBy(29s);
  panelShown();
  EXPECT_EQ(repository->fetches, 1) << "a summon sooner does not fetch";

  scheduler.advanceBy(1s);
  panelShown();
  ASSERT_EQ(repository->fetches, 2);
  EXPECT_FALSE(shown().isLoading()) << "a refresh never shows loading";
  repository->answer(everySource);
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(*shown().value(), everySource);
}

TEST_F(LiveRatesTest, ARefreshKeepsTheRowsUntilItEndsAndNeverRunsTwice) {
  startFetching();
  repository->answer(everySource);
  scheduler.advanceBy(10min);
  panelShown();
  panelShown();
  EXPECT_EQ(repository->fetches, 2) << "one refresh at a time";
  const int redrawsBefore = redraws;
  EXPECT_EQ(*shown().value(), everySource);

  // All five codes with usable rates, so this counts as complete and the 10 minute wait holds
  // below.
  const auto newer = snapshotOf({{"BCV", 37}, {"MON", 41}, {"EUR", 40}, {"USDT", 42}, {"ETH", 130000}}, now());
  repository->answer(newer);
  EXPECT_EQ(*shown().value(), newer);
  EXPECT_GT(redraws, redrawsBefore);

  scheduler.advanceBy(5min);
  panelShown();
  EXPECT_EQ(repository->fetches, 2) << "complete 5 min ago: not stale";
}

// The first fetch and a refresh wait alike between attempts: the
// container's delays, ten retries, and a defect not retried at all.
TEST_F(LiveRatesTest, EveryFetchRetriesUnderTheContainersPolicy) {
  // In milliseconds: doubling from 200 up to a cap of 6400. The ten delays add up to 38.2 s, the
  // time a fetch takes to fail for good.
  const std::vector<long long> policy{200, 400, 800, 1600, 3200, 6400, 6400, 6400, 6400, 6400};
  // Expects a fetch already open. It fails eleven attempts, noting the delay before each of the
  // ten retries, and stops when no further retry is scheduled.
  auto delaysOfFailingFetch = [&] {
    std::vector<long long> delays;
    while (true) {
      ASSERT_TRUE(repository->waiting());
      repository->failAll();
      if (!scheduler.nextDue()) break;
      EXPECT_EQ(scheduler.pending(), 1u);
      EXPECT_TRUE(notifier().isFetching()) << "a retry in waiting is a fetch out";
      delays.push_back((*scheduler.nextDue() - scheduler.now()).count());
      scheduler.runNext();
    }
    EXPECT_EQ(delays, policy);
    EXPECT_FALSE(notifier().isFetching());
  };

  startFetching();
  delaysOfFailingFetch();
  // The first attempt and ten retries.
  EXPECT_EQ(repository->fetches, 11);
  EXPECT_TRUE(shown().hasFailed()) << "no rate at all: every row a dash";

  // Recovery: the first fetch failed for good; a summon later fills the rows.
  scheduler.advanceBy(30s);
  panelShown();
  EXPECT_FALSE(shown().isLoading()) << "never back to loading";
  repository->answer(everySource);
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(*shown().value(), everySource);

  // A refresh fails the same way, leaving the rows as they were.
  scheduler.advanceBy(10min);
  panelShown();
  panelShown();
  delaysOfFailingFetch();
  // 11 from the first fetch, 1 from the recovery and 11 from this refresh; the second panelShown()
  // added none.
  EXPECT_EQ(repository->fetches, 23);
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(*shown().value(), everySource);

  // A defect ends a fetch at its first attempt.
  scheduler.advanceBy(30s);
  panelShown();
  // The failed refresh ended 30 s ago, so this is a new fetch, and nothing is left in the
  // scheduler after its only attempt.
  repository->failWithDefect();
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_FALSE(notifier().isFetching());
  EXPECT_EQ(*shown().value(), everySource);
}

TEST_F(LiveRatesTest, AFirstFetchWaitingForARetryStaysLoading) {
  startFetching();
  // The state is loading and carries a failure at once; only when the retries are spent does
  // loading end.
  repository->failAll();
  EXPECT_TRUE(shown().isLoading());
  EXPECT_NE(shown().failure(), nullptr) << "carrying what failed";
  scheduler.runNext();
  repository->answer(everySource);
  EXPECT_EQ(*shown().value(), everySource);
  EXPECT_FALSE(shown().isLoading());
}

// Busy use against failing sources: however often the panel is summoned,
// fetches start at least 30 s apart, retries and all.
TEST_F(LiveRatesTest, SummonsEveryFewSecondsAgainstFailingSourcesFetchAtMostOncePer30s) {
  startFetching();
  repository->answer(everySource);
  scheduler.advanceBy(10min);
  // No gate opens from here on: each attempt fails by itself, and the retries run inside
  // advanceBy().
  repository->failingAtOnce = true;

  std::vector<std::chrono::milliseconds> starts;
  std::optional<std::chrono::milliseconds> lastEnd;
  for (int summon = 0; summon < 200; ++summon) {
    const bool before = notifier().isFetching();
    panelShown();
    // A start shows as isFetching() turning true across the summon. Though the attempt fails at
    // once, the fetch stays out because a retry is waiting.
    if (!before && notifier().isFetching()) {
      if (lastEnd) {
        EXPECT_GE(scheduler.now() - *lastEnd, 30s) << "summon " << summon;
      }
      starts.push_back(scheduler.now());
    }
    const bool wasFetching = notifier().isFetching();
    scheduler.advanceBy(3s);
    // Noted at the end of a 3 s step, so up to 3 s after the real end. A fetch started at 0 s ends
    // at 38.2 s and is noted at 39 s; the first summon after its rest comes at 69 s, just 30 s
    // later.
    if (wasFetching && !notifier().isFetching()) lastEnd = scheduler.now();
  }
  ASSERT_GE(starts.size(), 2u);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 30s);
  // 10 minutes of summons; each fetch takes its retries (about 38 s) and
  // 30 s of rest.
  EXPECT_LE(starts.size(), 10u);
  EXPECT_EQ(*shown().value(), everySource) << "the last good rates stay the while";
}

TEST_F(LiveRatesTest, ARefreshOfZeroesKeepsTheLastGoodRatesAndAsksAgain30sOn) {
  startFetching();
  repository->answer(everySource);
  scheduler.advanceBy(10min);
  panelShown();
  repository->answer(snapshotOf({{"BCV", 0}, {"MON", 0}, {"EUR", 0}, {"USDT", 0}, {"ETH", 0}}, now()));
  EXPECT_EQ(*shown().value(), everySource);

  scheduler.advanceBy(30s);
  panelShown();
  // The first fetch, the refresh that brought zeroes, and this one; after a complete refresh the
  // 10 minute wait would have held it back.
  EXPECT_EQ(repository->fetches, 3) << "a fetch of zeroes is no complete fetch";
}

TEST_F(LiveRatesTest, NothingIsFetchedWhileTheFirstFetchIsOutOrWithoutAShow) {
  startFetching();
  scheduler.advanceBy(1h);
  // Even an hour on, an open first fetch blocks a second one; no time limit ends it.
  panelShown();
  EXPECT_EQ(repository->fetches, 1);
  repository->answer(everySource);
  scheduler.advanceBy(5h);
  EXPECT_EQ(repository->fetches, 1) << "time alone fetches nothing";
  EXPECT_EQ(scheduler.pending(), 0u) << "and sets no timer";
}

// --- The file of the last known rates -----------------------------------

TEST_F(LiveRatesTest, StartsFromTheKeptRatesAndFreshOnesReplaceThem) {
  RateTable kept;
  kept.set("BCV", receivedRate(35, t0 - 2 * 24h));
  kept.set("USDT", receivedRate(39, t0 - 8 * 24h));  // too old to show
  writeFile(kept);

  ASSERT_TRUE(shown().isLoading()) << "the first fetch is still to come";
  // Loading and a value hold together here: the kept rates are on screen while the first fetch is
  // still awaited.
  ASSERT_TRUE(shown().hasValue());
  EXPECT_EQ(shown().value()->rates().size(), 1u);
  EXPECT_EQ(*shown().value()->rates().find("BCV"), kept.entries()[0].second) << "with its own times";

  startFetching();
  // Brings USDT alone, so BCV has to come from the kept rates, both on screen and in the file.
  repository->answer(snapshotOf({{"USDT", 41}}));
  ASSERT_FALSE(shown().isLoading());
  EXPECT_EQ(shown().value()->bsPerUnitOf("USDT"), 41);
  EXPECT_EQ(shown().value()->bsPerUnitOf("BCV"), 35) << "kept: 2 days old";
  EXPECT_EQ(fileRates(now()), shown().value()->rates()) << "the file holds what is on screen";
}

TEST_F(LiveRatesTest, AFirstFetchThatFailsForGoodLeavesTheKeptRatesUntilTheyAreSevenDaysOld) {
  RateTable kept;
  kept.set("BCV", receivedRate(35, t0 - 6 * 24h));
  writeFile(kept);
  startFetching();
  failEveryAttempt();
  ASSERT_TRUE(shown().hasValue());
  EXPECT_FALSE(shown().isLoading());
  EXPECT_EQ(shown().value()->bsPerUnitOf("BCV"), 35);
  EXPECT_EQ(fileRates(now()), kept) << "a fetch that brought nothing writes nothing";

  // BCV was 6 days old at the start, so this day takes it to the limit.
  scheduler.advanceBy(24h);
  panelShown();
  // Opening the panel drops expired rates before the new fetch answers. With nothing left to show,
  // the state is the earlier failure, not loading.
  EXPECT_TRUE(shown().hasFailed()) << "7 days since its receipt: gone before the panel is seen";
  EXPECT_FALSE(shown().isLoading());
  // Eleven attempts of the first fetch and the one just started.
  EXPECT_EQ(repository->fetches, 12) << "and asked for again";
}

TEST_F(LiveRatesTest, EveryFetchThatBringsARateIsWrittenWithTheKeptOnes) {
  startFetching();
  repository->answer(everySource);
  EXPECT_EQ(fileRates(now()), everySource.rates());

  scheduler.advanceBy(10min);
  panelShown();
  const auto partial = snapshotOf({{"BCV", 37}, {"USDT", 0}}, now());
  repository->answer(partial);
  // Only BCV changes. The other rates, USDT among them, keep their values and their receipt at t0.
  RateTable expected = everySource.rates();
  expected.set("BCV", *partial.rates().find("BCV"));
  EXPECT_EQ(fileRates(now()), expected) << "the zero is neither shown nor stored";
}

// What each fetch brought goes to the record, and only that: not the kept
// rates, not a zero, nothing of a fetch that failed.
TEST_F(LiveRatesTest, EveryFetchThatBringsARateIsRecordedAsItCame) {
  startFetching();
  repository->answer(everySource);
  ASSERT_EQ(recorder->records.size(), 1u);
  EXPECT_EQ(recorder->records[0], everySource.rates());

  scheduler.advanceBy(10min);
  panelShown();
  RateTable partial;
  partial.set("BCV", Rate{37, 37, 37});  // no times: received now, as the screen takes it
  // Left out of the record, which is why one entry is expected below.
  partial.set("USDT", receivedRate(0, now()));
  repository->answer(RatesSnapshot(partial));
  ASSERT_EQ(recorder->records.size(), 2u);
  ASSERT_EQ(recorder->records[1].size(), 1u);
  EXPECT_EQ(recorder->records[1].find("BCV")->mid, 37);
  EXPECT_EQ(recorder->records[1].find("BCV")->receivedAt, now());

  // The last fetch lacked sources, so 30 s is enough for a refresh to be due.
  scheduler.advanceBy(30s);
  panelShown();
  failEveryAttempt();
  EXPECT_EQ(recorder->records.size(), 2u) << "a fetch that failed records nothing";
}

// The sanitizer build tells a touch of the gone notifier.
TEST(LiveRatesTearDown, AFetchOrRetryEndingAfterTheNotifierIsGoneReachesNothing) {
  // The scheduler, repository and clock value stand outside the block so that they outlive the
  // container and can still be used after it is gone.
  VirtualScheduler scheduler;
  auto repository = std::make_shared<ScriptedRepository>();
  Time now = t0;
  {
    ProviderContainer container(scheduler, {ratesRepositoryProvider.fixedTo(repository),
                                            ratesCacheProvider.fixedTo(nullptr),
                                            wallClockAt([&now] { return now; })});
    Subscription subscription = container.listen(ratesProvider, [] {});
    container.notifier(ratesProvider).wanted();
    repository->answer(everySource);
    // Moved by hand: this clock is not tied to the scheduler, and the refresh rule reads only the
    // wall clock.
    now = t0 + 10min;
    container.notifier(ratesProvider).shown();
    ASSERT_EQ(repository->fetches, 2);
    repository->failAll();
    ASSERT_EQ(scheduler.pending(), 1u) << "a retry waits";
    // Runs the retry, which opens a third fetch. It is left open on purpose, so that a fetch is
    // out when the container goes.
    scheduler.runNext();
    subscription.cancel();
  }
  EXPECT_EQ(scheduler.pending(), 0u) << "no retry outlives the notifier";
  ASSERT_TRUE(repository->waiting());
  // Resumes that fetch with no notifier left: its result must be dropped without reaching the
  // destroyed object.
  repository->answer(everySource);
  EXPECT_FALSE(repository->waiting());
}

}  // namespace
}  // namespace orvanta
