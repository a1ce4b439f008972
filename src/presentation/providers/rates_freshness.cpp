#include "presentation/providers/rates_freshness.h"

#include "domain/entities/currency.h"

namespace orvanta {

namespace {

bool atLeast(RatesFreshness::Time since, RatesFreshness::Time now, RatesFreshness::Clock::duration age) {
  return now < since || now - since >= age;
}

}  // namespace

bool hasEverySource(const RatesSnapshot& snapshot) {
  for (const auto code : displayOrder) {
    if (code != bolivarCode && !snapshot.rates().contains(code)) return false;
  }
  return true;
}

bool RatesFreshness::refreshDue(Time now) const {
  if (!lastEnded) return false;  // the first fetch is still out
  if (lastIncomplete && atLeast(*lastEnded, now, retryIncompleteAfter)) return true;
  return lastComplete && atLeast(*lastComplete, now, refreshCompleteAfter);
}

RatesFreshness RatesFreshness::afterFetch(const std::optional<RatesSnapshot>& fetched, Time now) const {
  RatesFreshness next;
  next.lastEnded = now;
  next.lastComplete = lastComplete;
  // In display order, whatever answered: what came now, else what is kept.
  for (const auto code : displayOrder) {
    if (const Rate* rate = fetched ? fetched->rates().find(code) : nullptr) {
      next.rates.set(code, *rate);
      next.fetchedAt.set(code, now);
      continue;
    }
    const Rate* kept = rates.find(code);
    const Time* at = fetchedAt.find(code);
    if (kept && at && !atLeast(*at, now, keepUnansweredRateFor)) {
      next.rates.set(code, *kept);
      next.fetchedAt.set(code, *at);
    }
  }
  const bool complete = fetched && hasEverySource(*fetched);
  next.lastIncomplete = !complete;
  if (complete) next.lastComplete = now;
  return next;
}

}  // namespace orvanta
