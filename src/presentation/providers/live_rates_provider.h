#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "domain/entities/rates_snapshot.h"
#include "domain/repositories/rates_repository.h"
#include "platform/providers/eventual.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_holder_provider.h"
#include "presentation/providers/rates_freshness.h"

namespace orvanta {

// The rates the panel shows: the first fetch as it goes (loading, retries,
// value or failure), then kept up to date by a fetch in the background
// whenever the panel is shown and they have gone stale. A refresh never
// shows loading again: what is on screen stays until the new rates arrive.
class LiveRatesNotifier : public Notifier<Eventual<RatesSnapshot>> {
 public:
  ~LiveRatesNotifier() override;

  Eventual<RatesSnapshot> build() override;

  // The panel came on screen: fetch again if no fetch is out and the rates
  // are stale. Nothing else starts a fetch, so a hidden panel costs nothing.
  void panelShown();

  bool isRefreshing() const { return _refreshing; }

 private:
  // The latest rates, or nothing when the fetch failed.
  static QCoro::Task<std::optional<RatesSnapshot>> _fetch(std::shared_ptr<RatesRepository> repository);
  void _settle(const std::optional<RatesSnapshot>& fetched);
  RatesFreshness::Time _now();

  RatesFreshness _freshness;
  bool _refreshing = false;
  // A refresh hands its result over only while this, and so the notifier,
  // is alive.
  QObject _receiver;
};

// The clock the refresh rules read; tests put their own.
extern const Provider<std::function<RatesFreshness::Time()>> ratesClockProvider;

extern const StateHolderProvider<LiveRatesNotifier, Eventual<RatesSnapshot>> liveRatesProvider;

}  // namespace orvanta
