#pragma once

#include <chrono>
#include <optional>

#include "domain/entities/rate_ages.h"
#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// When the rates on screen are worth fetching again, and what a new fetch
// leaves on screen. A resident program sees days go by: rates that were
// never complete are asked for again soon, complete ones every so often,
// and a rate its source stopped giving stays, with its own date, until it
// is keptRateMaxAge old. How long each of these is: rate_ages.h.
struct RatesFreshness {
  using Clock = std::chrono::system_clock;
  using Time = Clock::time_point;

  // The rates on screen, each with when it was received.
  RateTable rates;
  // When the last fetch ended, whether it failed or lacked a source, and
  // when the last fetch with every source ended.
  std::optional<Time> lastEnded;
  bool lastIncomplete = false;
  std::optional<Time> lastComplete;

  // Before any fetch: the known rates of `kept` that may still be shown at
  // `now`, in display order.
  static RatesFreshness startingWith(const RateTable& kept, Time now);

  // Whether a new fetch is due at `now`: never while the first is out;
  // retryIncompleteAfter (30 s) after a fetch that failed or lacked a
  // source, whenever the last complete one was; refreshCompleteAfter (10
  // minutes) after a complete one. A clock set back
  // counts as time gone by: better one fetch too many than rates stuck.
  bool refreshDue(Time now) const;

  // After a fetch ending at `now`: each known rate it brought replaces what
  // was shown (one without a receipt is taken as received at `now`); a rate it lacks, or brought as zero or less, stays while
  // it may be shown (isShowableKeptRate). `fetched` is nothing when the
  // fetch failed as a whole.
  RatesFreshness afterFetch(const std::optional<RatesSnapshot>& fetched, Time now) const;

  // The same, without the rates too old to be shown at `now`.
  RatesFreshness withoutExpired(Time now) const;

  RatesSnapshot snapshot() const { return RatesSnapshot(rates); }
};

// Whether a snapshot holds a known rate of every currency but the bolívar.
bool hasEverySource(const RatesSnapshot& snapshot);

// Whether a snapshot holds at least one known rate.
bool hasAnyKnownRate(const RatesSnapshot& snapshot);

}  // namespace orvanta
