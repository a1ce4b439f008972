#pragma once

#include <chrono>
#include <optional>

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// When the rates on screen are worth fetching again, and what a new fetch
// leaves on screen. A resident program sees days go by: rates that were
// never complete are asked for again soon, complete ones every so often,
// and a rate its source stopped giving is shown for a day at most.
struct RatesFreshness {
  using Clock = std::chrono::system_clock;
  using Time = Clock::time_point;

  static constexpr std::chrono::seconds retryIncompleteAfter{30};
  static constexpr std::chrono::minutes refreshCompleteAfter{10};
  static constexpr std::chrono::hours keepUnansweredRateFor{24};

  // The rates on screen and when each was last fetched.
  RateTable rates;
  CodeMap<Time> fetchedAt;
  // When the last fetch ended, whether it failed or lacked a source, and
  // when the last fetch with every source ended.
  std::optional<Time> lastEnded;
  bool lastIncomplete = false;
  std::optional<Time> lastComplete;

  // Whether a new fetch is due at `now`. A clock set back counts as time
  // gone by: better one fetch too many than rates stuck for good.
  bool refreshDue(Time now) const;

  // After a fetch ending at `now`: what it brought replaces what was shown;
  // a rate it lacks stays if it is less than a day old. `fetched` is
  // nothing when the fetch failed as a whole.
  RatesFreshness afterFetch(const std::optional<RatesSnapshot>& fetched, Time now) const;

  RatesSnapshot snapshot() const { return RatesSnapshot(rates); }
};

// Whether a snapshot holds a rate of every currency but the bolívar.
bool hasEverySource(const RatesSnapshot& snapshot);

}  // namespace orvanta
