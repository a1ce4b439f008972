#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "domain/entities/rates_snapshot.h"
#include "domain/repositories/rates_repository.h"
#include "platform/providers/eventual.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_holder_provider.h"
#include "platform/scheduling/scheduler.h"
#include "presentation/providers/rates_freshness.h"

namespace orvanta {

class AppHttpClient;
class RatesCacheFile;

// The rates as the panel shows them:
//   - loading, with nothing: the first fetch is out (and may be waiting for
//     a retry) and no earlier rate is known; the rows read "···";
//   - loading with a snapshot: the first fetch is out, and these rates are
//     kept from an earlier run; a row without one reads "···";
//   - ready: the rates on screen, each with its own time, possibly not
//     every currency's; a row without one reads "—";
//   - failed: no rate at all once a fetch has ended; every row reads "—".
using RatesOnScreen = Eventual<RatesSnapshot>;

// The one place the rates are fetched and held. The first fetch starts when
// the panel asks for the rates; after it, a fetch starts only when the
// panel is shown and the rules of RatesFreshness say the rates are stale.
// Every fetch, first or not, is retried under the container's policy (the
// outside world's failures, not the program's defects) and counts as one
// fetch out until its last attempt ends. A fetch after the first never
// shows loading: what is on screen stays until something better arrives,
// and a rate is kept, with its date, while isShowableKeptRate allows.
// After every fetch that brought a rate, the rates on screen go to the
// cache file, which the next run starts from.
class RatesNotifier : public Notifier<RatesOnScreen> {
 public:
  // Fetches through ratesRepositoryProvider; starts from, and keeps to,
  // ratesCacheProvider's file.
  RatesNotifier() = default;
  // Fetches through `repository`, with no file.
  explicit RatesNotifier(std::shared_ptr<RatesRepository> repository);
  ~RatesNotifier() override;

  RatesOnScreen build() override;

  // The rates are wanted: the first fetch starts, unless it has.
  void start();
  // The panel came on screen: the first fetch, or a fetch if one is due
  // and none is out. Nothing else starts a fetch, so a hidden panel costs
  // nothing.
  void panelShown();

  // A fetch is out, or waiting for its next attempt.
  bool isFetching() const { return _fetching; }

 private:
  struct Outcome {
    std::optional<RatesSnapshot> snapshot;
    std::exception_ptr failure;
  };
  static QCoro::Task<Outcome> _fetch(std::shared_ptr<RatesRepository> repository);

  void _begin();
  void _attempt();
  void _attemptFailed(std::exception_ptr failure);
  void _settle(const std::optional<RatesSnapshot>& fetched, std::exception_ptr failure);
  RatesOnScreen _stateNow() const;
  RatesFreshness::Time _now();

  std::shared_ptr<RatesRepository> _fixedRepository;
  std::shared_ptr<RatesCacheFile> _cache;
  Scheduler* _scheduler = nullptr;
  RatesFreshness _freshness;
  bool _started = false;
  bool _fetching = false;
  int _retries = 0;
  // What ended the last attempt that failed; cleared by one that succeeds.
  std::exception_ptr _lastFailure;
  std::optional<Scheduler::TimerId> _retryTimer;
  // An attempt hands its result over only while this, and so the notifier,
  // is alive.
  QObject _receiver;
};

// The one HTTP client of the run; disposing the provider closes it.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;
// The repository the rates come from, over that client.
extern const Provider<std::shared_ptr<RatesRepository>> ratesRepositoryProvider;
// The file of the last known rates (RatesCacheFile::defaultPath()); none
// keeps nothing and starts from nothing.
extern const Provider<std::shared_ptr<RatesCacheFile>> ratesCacheProvider;
// The rates on screen.
extern const StateHolderProvider<RatesNotifier, RatesOnScreen> ratesProvider;

// For a container whose rates come from `fetch` alone: no network, no file.
Override ratesFetchedBy(std::function<QCoro::Task<RatesSnapshot>()> fetch);

}  // namespace orvanta
