#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "domain/entities/rates_snapshot.h"
#include "domain/repositories/rates_recorder.h"
#include "domain/repositories/rates_repository.h"
#include "platform/providers/eventual.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_holder_provider.h"
#include "platform/scheduling/routine.h"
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

// The one owner of the rates on screen, one coroutine from top to bottom
// (_run): it reads the kept rates at once, before the panel's first frame;
// waits until the panel wants the rates; then, for as long as it lives,
// fetches them (each fetch retried under RetryPolicy: the outside world's
// failures, not the program's defects), records what came, publishes it,
// and waits until the panel is shown and a fetch is due (rate_ages.h).
// Time alone fetches nothing, so a hidden panel costs nothing. A fetch
// after the first never shows loading: what is on screen stays until
// something better arrives, and a rate is kept, with its date, while
// isShowableKeptRate allows.
class RatesNotifier : public Notifier<RatesOnScreen> {
 public:
  // Fetches through ratesRepositoryProvider; starts from, and keeps to,
  // ratesCacheProvider's file, and records to ratesRecorderProvider.
  RatesNotifier() = default;
  // Fetches through `repository`, with no file and no record.
  explicit RatesNotifier(std::shared_ptr<RatesRepository> repository);
  ~RatesNotifier() override;

  RatesOnScreen build() override;

  // The panel wants the rates: the first fetch starts, unless it has.
  void wanted();
  // The panel came on screen: once the rates are wanted and no fetch is
  // out, rates too old to keep go, and a fetch starts if one is due.
  void shown();

  // A fetch is out, or waiting for its next attempt.
  bool isFetching() const { return _fetching; }

 private:
  struct Outcome {
    std::optional<RatesSnapshot> snapshot;
    std::exception_ptr failure;
  };

  Routine _run();
  // Starts one attempt; its outcome arrives in _outcome, with _attemptEnded.
  void _attempt();
  static QCoro::Task<Outcome> _outcomeOf(std::shared_ptr<RatesRepository> repository);
  // Starts the wait before the next attempt; it ends in _delayEnded.
  void _wait(std::chrono::milliseconds delay);
  // Keeps what a fetch brought: the file of the last known rates, the record.
  void _record(const std::optional<RatesSnapshot>& fetched);
  // Publishes to every watcher; one that throws does not stop the rates.
  void _announce();
  RatesOnScreen _stateNow() const;
  RatesFreshness::Time _now();

  std::shared_ptr<RatesRepository> _fixedRepository;
  std::shared_ptr<RatesCacheFile> _cache;
  std::shared_ptr<RatesRecorder> _recorder;
  Scheduler* _scheduler = nullptr;
  RatesFreshness _freshness;
  bool _fetching = false;
  // What ended the last attempt that failed; cleared by one that succeeds.
  std::exception_ptr _lastFailure;
  std::optional<Scheduler::TimerId> _delayTimer;
  Cue _wanted;
  Cue _shown;
  Cue _attemptEnded;
  // What the last attempt came to, once _attemptEnded is put.
  Outcome _outcome;
  Cue _delayEnded;
  // An attempt hands its outcome over only while this, and so the
  // notifier, is alive.
  QObject _receiver;
  // Last: destroyed first, where it waits, before anything it uses.
  Routine _routine;
};

// The one HTTP client of the run; disposing the provider closes it.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;
// The repository the rates come from, over that client.
extern const Provider<std::shared_ptr<RatesRepository>> ratesRepositoryProvider;
// The file of the last known rates (RatesCacheFile::defaultPath()); none
// keeps nothing and starts from nothing.
extern const Provider<std::shared_ptr<RatesCacheFile>> ratesCacheProvider;
// Where the rates of each fetch are recorded besides the screen: by
// default the run's history (historyRecorderProvider), and nowhere
// without one.
extern const Provider<std::shared_ptr<RatesRecorder>> ratesRecorderProvider;
// The rates on screen.
extern const StateHolderProvider<RatesNotifier, RatesOnScreen> ratesProvider;

// For a container whose rates come from `fetch` alone: no network, no file,
// no record.
Override ratesFetchedBy(std::function<QCoro::Task<RatesSnapshot>()> fetch);

}  // namespace orvanta
