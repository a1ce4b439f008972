#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <optional>

#include "core/history/rate_history.h"
#include "platform/providers/provider.h"
#include "platform/providers/state_holder_provider.h"
#include "platform/providers/subscription.h"
#include "platform/scheduling/routine.h"

namespace orvanta {

class HistoryRecorder;
class RemoteHistoryRepository;

// What the history says of the rates on screen: the earlier value of each
// rate and the official rates published ahead. Empty until the history
// answers, and for good where it cannot be used or where the container has
// none (historyRecorderProvider); the rows then show no change and name no
// next rate.
//
// With a history, one coroutine (_run): it waits until the panel wants the
// rates (after its first frame; the history's file is opened then, on its
// own thread), then asks the history about the rates on screen, publishes
// the answer when it differs, and waits until it is worth asking again:
// the rates on screen changed (each fetch, which the owner of the rates
// records before it publishes), or a backfill added rows. With each fetch
// the backfill of the official history (backfill_schedule.h) fetches what
// its schedule names and records it; its failures touch nothing on screen
// and wait for the schedule's next turn.
class HistoryNotifier : public Notifier<HistoryLookup> {
 public:
  HistoryNotifier() = default;
  ~HistoryNotifier() override;

  HistoryLookup build() override;

  // The panel wants the rates: from now on the history is asked. Before
  // this nothing of it is made, so the first frame never waits for it.
  void wanted();

 private:
  Routine _run();
  // Starts one look-up; its answer arrives in _answer, with _answered.
  void _lookUp();
  // The rates on screen changed.
  void _ratesChanged();
  // Fetches and records what the backfill's schedule names now, if
  // anything, once a fetch has ended since the last time and unless a
  // backfill is still out.
  void _backfillIfDue();
  Rate::Time _now();

  std::shared_ptr<HistoryRecorder> _history;
  Subscription _rates;
  bool _asking = false;
  bool _backfillOwed = false;
  bool _backfilling = false;
  // The backfill's last tries: the whole lists' as the history knows it
  // at start, then this run's.
  std::optional<Rate::Time> _lastWholeLists;
  std::array<std::optional<Rate::Time>, 3> _lastDayLook;
  Cue _wanted;
  Cue _asked;
  Cue _answered;
  HistoryLookup _answer;
  // An answer or a backfill is handed over only while this, and so the
  // notifier, is alive.
  QObject _receiver;
  // Last: destroyed first, where it waits, before anything it uses.
  Routine _routine;
};

// The run's history of the rates (history_recorder.h): none by default, so
// that a container without one records nowhere and answers nothing. The
// program puts the file in the user's data folder; the rates' record
// (ratesRecorderProvider) is this history when there is one.
extern const Provider<std::shared_ptr<HistoryRecorder>> historyRecorderProvider;
// The history routes of the rate service, over the run's HTTP client.
extern const Provider<std::shared_ptr<RemoteHistoryRepository>> historyRepositoryProvider;
// The history of the rates on screen.
extern const StateHolderProvider<HistoryNotifier, HistoryLookup> historyProvider;

// For tests and renders: a history that answers `lookup`, whatever the
// rates.
Override historyAnswering(HistoryLookup lookup);

}  // namespace orvanta
