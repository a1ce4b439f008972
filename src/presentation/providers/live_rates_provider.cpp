/*
 * Keeps the rates current after the first fetch, which it takes from ratesProvider. build passes
 * that fetch through as it goes and, once it settles, seeds the freshness record from it. From
 * then on panelShown asks that record whether a fetch is due, _fetch turns any exception into an
 * empty result, and _settle folds the result into the record and publishes.
 */
#include "presentation/providers/live_rates_provider.h"

#include "domain/repositories/rates_repository.h"
#include "presentation/providers/rates_provider.h"

namespace orvanta {

LiveRatesNotifier::~LiveRatesNotifier() = default;

RatesFreshness::Time LiveRatesNotifier::_now() {
  return handle().read(ratesClockProvider)();
}

Eventual<RatesSnapshot> LiveRatesNotifier::build() {
  // Built again whenever the first fetch changes; it settles once.
  Eventual<RatesSnapshot> first = handle().watch(ratesProvider);
  if (first.isLoading()) return first;
  // A failed first fetch counts as a fetch that ended with nothing, so a later show may try again
  // after the short wait for incomplete fetches.
  const auto fetched = first.value() ? std::optional<RatesSnapshot>(*first.value()) : std::nullopt;
  _freshness = RatesFreshness{}.afterFetch(fetched, _now());
  return first;
}

void LiveRatesNotifier::panelShown() {
  // One refresh at a time: _refreshing stays set until _settle clears it.
  if (_refreshing || state().isLoading()) return;
  if (!_freshness.refreshDue(_now())) return;
  _refreshing = true;
  QCoro::connect(_fetch(handle().read(ratesRepositoryProvider)), &_receiver,
                 [this](const std::optional<RatesSnapshot>& fetched) { _settle(fetched); });
}

QCoro::Task<std::optional<RatesSnapshot>> LiveRatesNotifier::_fetch(std::shared_ptr<RatesRepository> repository) {
  std::optional<RatesSnapshot> fetched;
  try {
    fetched = co_await repository->fetchLatest();
  } catch (...) {
    // A failed refresh leaves what is on screen; the next show tries again.
  }
  co_return fetched;
}

void LiveRatesNotifier::_settle(const std::optional<RatesSnapshot>& fetched) {
  _refreshing = false;
  // Done before the early return below, so that a failed refresh also restarts the wait. Rates it
  // did not bring stay while they may still be shown.
  _freshness = _freshness.afterFetch(fetched, _now());
  // A first fetch that failed for good stays failed until one succeeds.
  if (!fetched && state().hasFailed()) return;
  publish(Eventual<RatesSnapshot>::ready(_freshness.snapshot()));
}

const Provider<std::function<RatesFreshness::Time()>> ratesClockProvider{
    "ratesClockProvider",
    [](FactoryHandle&) -> std::function<RatesFreshness::Time()> { return &RatesFreshness::Clock::now; }};

const StateHolderProvider<LiveRatesNotifier, Eventual<RatesSnapshot>> liveRatesProvider{
    "liveRatesProvider", [] { return std::make_unique<LiveRatesNotifier>(); }};

}  // namespace orvanta
