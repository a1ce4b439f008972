#include "presentation/providers/rates_provider.h"

#include "presentation/providers/history_provider.h"
#include "presentation/providers/wall_clock_provider.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <utility>

#include "data/history/history_recorder.h"
#include "data/repositories/remote_rates_repository.h"
#include "data/sources/http_client.h"
#include "data/sources/rates_cache_file.h"
#include "platform/providers/retry_policy.h"

namespace orvanta {

namespace {

constexpr std::chrono::milliseconds requestTimeout{5000};

// A repository that is one function.
class FunctionRatesRepository final : public RatesRepository {
 public:
  explicit FunctionRatesRepository(std::function<QCoro::Task<RatesSnapshot>()> fetch) : _fetch(std::move(fetch)) {}
  QCoro::Task<RatesSnapshot> fetchLatest() override { return _fetch(); }

 private:
  std::function<QCoro::Task<RatesSnapshot>()> _fetch;
};

// Records nothing: the rates are kept in the file of the last known ones
// alone.
class NoRecord final : public RatesRecorder {
 public:
  void record(const RateTable&) override {}
};

}  // namespace

RatesNotifier::RatesNotifier(std::shared_ptr<RatesRepository> repository)
    : _fixedRepository(std::move(repository)) {}

RatesNotifier::~RatesNotifier() {
  _routine.reset();
  if (_delayTimer && _scheduler) _scheduler->cancel(*_delayTimer);
}

RatesFreshness::Time RatesNotifier::_now() {
  // The rows date the rates by the wall clock: the keep and refresh rules
  // read the same one, so a clock put in for a test or a render drives both.
  return handle().read(wallClockProvider).now();
}

RatesOnScreen RatesNotifier::build() {
  _scheduler = &handle().scheduler();
  if (!_fixedRepository) {
    _cache = handle().read(ratesCacheProvider);
    _recorder = handle().read(ratesRecorderProvider);
  }
  // Runs at once up to its wait for the panel: the state below already
  // holds the kept rates.
  _routine = _run();
  return _stateNow();
}

void RatesNotifier::wanted() {
  if (_wanted.isAwaited()) _wanted.put();
}

void RatesNotifier::shown() {
  // Heard only where the routine waits for it: a show while a fetch is out,
  // or before the rates are wanted, changes nothing.
  if (_shown.isAwaited()) _shown.put();
}

Routine RatesNotifier::_run() {
  // Read at once, before the panel's first frame: the file is small, and
  // its read never waits.
  _freshness = RatesFreshness::startingWith(_cache ? _cache->read(_now()) : RateTable{}, _now());

  co_await _wanted;

  while (true) {
    // Fetch, each attempt that fails for a reason of the outside world
    // retried under the one policy.
    _fetching = true;
    Retries retries;
    std::optional<RatesSnapshot> fetched;
    while (true) {
      _attempt();
      co_await _attemptEnded;
      Outcome outcome = std::exchange(_outcome, {});
      _lastFailure = outcome.failure;
      if (outcome.snapshot) {
        fetched = std::move(outcome.snapshot);
        break;
      }
      const auto delay = retries.after(outcome.failure);
      if (!delay) break;
      // The first fetch shows that it waits for a retry; a later one shows
      // nothing of it.
      if (!_freshness.lastEnded) _announce();
      _wait(*delay);
      co_await _delayEnded;
    }
    _fetching = false;
    _freshness = _freshness.afterFetch(fetched, _now());

    _record(fetched);
    _announce();

    // Until the panel is shown with a fetch due. Rates that aged past
    // keeping while it was hidden go before it is seen.
    while (true) {
      co_await _shown;
      const auto now = _now();
      RatesFreshness current = _freshness.withoutExpired(now);
      if (!(current.rates == _freshness.rates)) {
        _freshness = std::move(current);
        _announce();
      }
      if (_freshness.refreshDue(now)) break;
    }
  }
}

void RatesNotifier::_attempt() {
  std::shared_ptr<RatesRepository> repository = _fixedRepository;
  if (!repository) {
    try {
      repository = handle().read(ratesRepositoryProvider);
    } catch (...) {
      _outcome = Outcome{std::nullopt, std::current_exception()};
      _attemptEnded.put();
      return;
    }
  }
  QCoro::connect(_outcomeOf(std::move(repository)), &_receiver,
                 [this](Outcome outcome) {
                   _outcome = std::move(outcome);
                   _attemptEnded.put();
                 });
}

QCoro::Task<RatesNotifier::Outcome> RatesNotifier::_outcomeOf(std::shared_ptr<RatesRepository> repository) {
  Outcome outcome;
  try {
    outcome.snapshot.emplace(co_await repository->fetchLatest());
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

void RatesNotifier::_wait(std::chrono::milliseconds delay) {
  _delayTimer = _scheduler->schedule(delay, [this] {
    _delayTimer.reset();
    _delayEnded.put();
  });
}

void RatesNotifier::_record(const std::optional<RatesSnapshot>& fetched) {
  if (!fetched || !hasAnyKnownRate(*fetched)) return;
  // The rates on screen, kept ones with them, each with its own receipt.
  if (_cache) (void)_cache->write(_freshness.rates);
  if (_recorder) {
    // What this fetch brought, as it stands on screen (with its receipt).
    RateTable received;
    for (const auto& [code, rate] : _freshness.rates.entries()) {
      const Rate* came = fetched->rates().find(code);
      if (came && came->isKnown()) received.set(code, rate);
    }
    _recorder->record(received);
  }
}

void RatesNotifier::_announce() {
  try {
    publish(_stateNow());
  } catch (...) {
    // A watcher's failure. Every other watcher has heard of the rates, and
    // nobody awaits the routine: here is its edge.
  }
}

RatesOnScreen RatesNotifier::_stateNow() const {
  const bool firstFetchOut = !_freshness.lastEnded;
  if (firstFetchOut) {
    if (_freshness.rates.empty()) return RatesOnScreen::loading(_lastFailure);
    return RatesOnScreen::loadingWith(_freshness.snapshot(), _lastFailure);
  }
  if (_freshness.rates.empty() && _lastFailure) return RatesOnScreen::failed(_lastFailure);
  return RatesOnScreen::ready(_freshness.snapshot());
}

const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider{
    "httpClientProvider", [](FactoryHandle& handle) {
      auto client = std::make_shared<AppHttpClient>(std::make_unique<QNetworkAccessManager>(), requestTimeout);
      handle.onDispose([client] { client->close(); });
      return client;
    }};

const Provider<std::shared_ptr<RatesRepository>> ratesRepositoryProvider{
    "ratesRepositoryProvider", [](FactoryHandle& handle) -> std::shared_ptr<RatesRepository> {
      return std::make_shared<RemoteRatesRepository>(handle.watch(httpClientProvider));
    }};

const Provider<std::shared_ptr<RatesCacheFile>> ratesCacheProvider{
    "ratesCacheProvider",
    [](FactoryHandle&) { return std::make_shared<RatesCacheFile>(RatesCacheFile::defaultPath()); }};

const Provider<std::shared_ptr<RatesRecorder>> ratesRecorderProvider{
    "ratesRecorderProvider", [](FactoryHandle& handle) -> std::shared_ptr<RatesRecorder> {
      // The run's history, where there is one; the panel asks it about the
      // rates it records.
      if (auto history = handle.read(historyRecorderProvider)) return history;
      return std::make_shared<NoRecord>();
    }};

const StateHolderProvider<RatesNotifier, RatesOnScreen> ratesProvider{
    "ratesProvider", [] { return std::make_unique<RatesNotifier>(); }};

Override ratesFetchedBy(std::function<QCoro::Task<RatesSnapshot>()> fetch) {
  auto repository = std::make_shared<FunctionRatesRepository>(std::move(fetch));
  return ratesProvider.replacedBy([repository] { return std::make_unique<RatesNotifier>(repository); });
}

}  // namespace orvanta
