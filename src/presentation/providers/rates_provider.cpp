#include "presentation/providers/rates_provider.h"

#include "presentation/providers/wall_clock_provider.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <utility>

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

}  // namespace

RatesNotifier::RatesNotifier(std::shared_ptr<RatesRepository> repository)
    : _fixedRepository(std::move(repository)) {}

RatesNotifier::~RatesNotifier() {
  if (_retryTimer && _scheduler) _scheduler->cancel(*_retryTimer);
}

RatesFreshness::Time RatesNotifier::_now() {
  // The rows date the rates by the wall clock: the keep and refresh rules
  // read the same one, so a clock put in for a test or a render drives both.
  return handle().read(wallClockProvider).now();
}

RatesOnScreen RatesNotifier::build() {
  _scheduler = &handle().scheduler();
  if (!_fixedRepository) _cache = handle().read(ratesCacheProvider);
  // Read at once, before the panel's first frame: the file is small, and
  // its read never waits.
  _freshness = RatesFreshness::startingWith(_cache ? _cache->read(_now()) : RateTable{}, _now());
  return _stateNow();
}

void RatesNotifier::start() {
  if (!_started) _begin();
}

void RatesNotifier::panelShown() {
  if (!_started) {
    _begin();
    return;
  }
  if (_fetching) return;
  const auto now = _now();
  // Rates that aged past keeping while hidden go before the panel is seen.
  RatesFreshness current = _freshness.withoutExpired(now);
  if (!(current.rates == _freshness.rates)) {
    _freshness = std::move(current);
    publish(_stateNow());
  }
  if (_freshness.refreshDue(now)) _begin();
}

void RatesNotifier::_begin() {
  _started = true;
  _fetching = true;
  _retries = 0;
  _attempt();
}

QCoro::Task<RatesNotifier::Outcome> RatesNotifier::_fetch(std::shared_ptr<RatesRepository> repository) {
  Outcome outcome;
  try {
    outcome.snapshot.emplace(co_await repository->fetchLatest());
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

void RatesNotifier::_attempt() {
  _retryTimer.reset();
  std::shared_ptr<RatesRepository> repository = _fixedRepository;
  if (!repository) {
    try {
      repository = handle().read(ratesRepositoryProvider);
    } catch (...) {
      _attemptFailed(std::current_exception());
      return;
    }
  }
  QCoro::connect(_fetch(std::move(repository)), &_receiver, [this](const Outcome& outcome) {
    if (outcome.snapshot) {
      _settle(outcome.snapshot, nullptr);
    } else {
      _attemptFailed(outcome.failure);
    }
  });
}

void RatesNotifier::_attemptFailed(std::exception_ptr failure) {
  const auto delay = RetryPolicy::isRetryable(failure) ? RetryPolicy::delayFor(_retries) : std::nullopt;
  if (!delay) {
    _settle(std::nullopt, std::move(failure));
    return;
  }
  ++_retries;
  _lastFailure = std::move(failure);
  // The first fetch shows that it waits for a retry; a later one shows
  // nothing of it.
  if (!_freshness.lastEnded) publish(_stateNow());
  _retryTimer = _scheduler->schedule(*delay, [this] { _attempt(); });
}

void RatesNotifier::_settle(const std::optional<RatesSnapshot>& fetched, std::exception_ptr failure) {
  _fetching = false;
  _retries = 0;
  _lastFailure = std::move(failure);
  _freshness = _freshness.afterFetch(fetched, _now());
  // The rates on screen, kept ones with them, each with its own receipt.
  if (_cache && fetched && hasAnyKnownRate(*fetched)) (void)_cache->write(_freshness.rates);
  publish(_stateNow());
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

const StateHolderProvider<RatesNotifier, RatesOnScreen> ratesProvider{
    "ratesProvider", [] { return std::make_unique<RatesNotifier>(); }};

Override ratesFetchedBy(std::function<QCoro::Task<RatesSnapshot>()> fetch) {
  auto repository = std::make_shared<FunctionRatesRepository>(std::move(fetch));
  return ratesProvider.replacedBy([repository] { return std::make_unique<RatesNotifier>(repository); });
}

}  // namespace orvanta
