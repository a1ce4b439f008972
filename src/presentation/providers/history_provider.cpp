#include "presentation/providers/history_provider.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <utility>
#include <vector>

#include "data/history/backfill_schedule.h"
#include "data/history/history_recorder.h"
#include "data/repositories/remote_history_repository.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/providers/wall_clock_provider.h"

namespace orvanta {

namespace {

class FixedHistory final : public HistoryNotifier {
 public:
  explicit FixedHistory(HistoryLookup lookup) : _lookup(std::move(lookup)) {}
  HistoryLookup build() override { return _lookup; }

 private:
  HistoryLookup _lookup;
};

QCoro::Task<HistoryLookup> answerOf(QFuture<HistoryLookup> lookup) { co_return co_await lookup; }
QCoro::Task<std::optional<Rate::Time>> receiptOf(QFuture<std::optional<Rate::Time>> receipt) {
  co_return co_await receipt;
}

// Holds the repository for as long as its requests are out.
QCoro::Task<std::vector<RecordedRate>> backfilled(std::shared_ptr<RemoteHistoryRepository> repository,
                                                  BackfillPlan plan) {
  try {
    co_return co_await repository->fetch(std::move(plan));
  } catch (...) {
    // The repository turns the outside world's failures into no rates;
    // anything else is still no reason to touch the screen.
    co_return std::vector<RecordedRate>{};
  }
}

}  // namespace

HistoryNotifier::~HistoryNotifier() { _routine.reset(); }

Rate::Time HistoryNotifier::_now() { return handle().read(wallClockProvider).now(); }

HistoryLookup HistoryNotifier::build() {
  _history = handle().read(historyRecorderProvider);
  if (!_history) return {};
  _rates = handle().listen(ratesProvider, [this] { _ratesChanged(); });
  // The container disposes its providers before it destroys them: nothing
  // is asked or fetched from then on.
  handle().onDispose([this] {
    _routine.reset();
    _rates.cancel();
    _history.reset();
  });
  _routine = _run();
  return {};
}

void HistoryNotifier::wanted() {
  if (_wanted.isAwaited()) _wanted.put();
}

Routine HistoryNotifier::_run() {
  co_await _wanted;
  // When the whole lists last came, in this run or an earlier one: the
  // parallel dollar's value-dated rows come from its list alone. Learnt
  // before the first backfill, so that a start does not fetch them again.
  const std::string_view parallel = routeInfo(HistoryRoute::parallelDollar).code;
  QCoro::connect(receiptOf(_history->opened().lastReceived(std::string(parallel), RateTimeKind::valueDate)),
                 &_receiver, [this](std::optional<Rate::Time> receipt) {
                   _lastWholeLists = receipt;
                   _answered.put();
                 });
  co_await _answered;
  _asking = true;
  // A fetch that ended meanwhile.
  _backfillIfDue();
  while (true) {
    _lookUp();
    co_await _answered;
    HistoryLookup answer = std::exchange(_answer, {});
    if (!(answer == state())) {
      try {
        publish(std::move(answer));
      } catch (...) {
        // A watcher's failure: every other watcher has heard, and nobody
        // awaits the routine.
      }
    }
    // Rates that changed or rows that came while the answer was out put
    // the cue already: it goes on at once.
    co_await _asked;
  }
}

void HistoryNotifier::_lookUp() {
  const RatesOnScreen& onScreen = handle().read(ratesProvider);
  RateTable rates = onScreen.value() ? onScreen.value()->rates() : RateTable{};
  QCoro::connect(answerOf(_history->opened().lookUp(std::move(rates), _now())), &_receiver,
                 [this](HistoryLookup answer) {
                   _answer = std::move(answer);
                   _answered.put();
                 });
}

void HistoryNotifier::_ratesChanged() {
  // A fetch has ended (the first one included) or rates too old went:
  // the panel is in use, and the backfill goes with its refreshes.
  if (!handle().read(ratesProvider).isLoading()) _backfillOwed = true;
  if (!_asking) return;
  // The owner of the rates records a fetch's rates before it publishes
  // them, and the history does its work in the order it is asked: this
  // look-up sees them.
  _asked.put();
  _backfillIfDue();
}

void HistoryNotifier::_backfillIfDue() {
  if (!_backfillOwed || _backfilling) return;
  _backfillOwed = false;
  const Rate::Time now = _now();
  BackfillState known{_lastWholeLists, {}, _lastDayLook};
  for (std::size_t i = 0; i < historyRoutes.size(); ++i) {
    // Only a value date after today counts for the schedule, and the last
    // answer holds those of the official rows on screen.
    if (const HistoryPoint* ahead = state().newestAhead.find(routeInfo(historyRoutes[i]).code))
      known.newestValueDate[i] = caracasDayOf(ahead->time);
  }
  const BackfillPlan plan = planBackfill(known, now);
  if (plan.empty()) return;
  std::shared_ptr<RemoteHistoryRepository> repository;
  try {
    repository = handle().read(historyRepositoryProvider);
  } catch (...) {
    return;
  }
  // A try counts whatever comes of it: a route that fails waits for its
  // next turn.
  if (plan.wholeLists) _lastWholeLists = now;
  for (const DayLook& look : plan.days) _lastDayLook[static_cast<std::size_t>(look.route)] = now;
  _backfilling = true;
  QCoro::connect(backfilled(std::move(repository), plan), &_receiver, [this](std::vector<RecordedRate> rates) {
    _backfilling = false;
    if (rates.empty() || !_history) return;
    (void)_history->opened().record(std::move(rates), _now());
    // Asked after the write, which the history does first.
    _asked.put();
  });
}

const Provider<std::shared_ptr<HistoryRecorder>> historyRecorderProvider{
    "historyRecorderProvider", [](FactoryHandle&) { return std::shared_ptr<HistoryRecorder>{}; }};

const Provider<std::shared_ptr<RemoteHistoryRepository>> historyRepositoryProvider{
    "historyRepositoryProvider", [](FactoryHandle& handle) {
      return std::make_shared<RemoteHistoryRepository>(handle.watch(httpClientProvider));
    }};

const StateHolderProvider<HistoryNotifier, HistoryLookup> historyProvider{
    "historyProvider", [] { return std::make_unique<HistoryNotifier>(); }};

Override historyAnswering(HistoryLookup lookup) {
  return historyProvider.replacedBy(
      [lookup = std::move(lookup)] { return std::make_unique<FixedHistory>(lookup); });
}

}  // namespace orvanta
