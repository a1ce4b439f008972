#include "presentation/providers/rates_freshness.h"

#include "domain/entities/currency.h"
#include "domain/entities/rate_ages.h"

namespace orvanta {

namespace {

bool atLeast(RatesFreshness::Time since, RatesFreshness::Time now, RatesFreshness::Clock::duration age) {
  return now < since || now - since >= age;
}

const Rate* knownRate(const RatesSnapshot& snapshot, std::string_view code) {
  const Rate* rate = snapshot.rates().find(code);
  return rate && rate->isKnown() ? rate : nullptr;
}

// The rates of `table` that may be shown at `now`, in display order.
RateTable showable(const RateTable& table, RatesFreshness::Time now) {
  RateTable kept;
  for (const auto code : displayOrder) {
    const Rate* rate = table.find(code);
    if (rate && isShowableKeptRate(*rate, now)) kept.set(code, *rate);
  }
  return kept;
}

}  // namespace

bool hasEverySource(const RatesSnapshot& snapshot) {
  for (const auto code : displayOrder) {
    if (code != bolivarCode && !knownRate(snapshot, code)) return false;
  }
  return true;
}

bool hasAnyKnownRate(const RatesSnapshot& snapshot) {
  for (const auto& [code, rate] : snapshot.rates().entries()) {
    if (rate.isKnown()) return true;
  }
  return false;
}

RatesFreshness RatesFreshness::startingWith(const RateTable& kept, Time now) {
  RatesFreshness start;
  start.rates = showable(kept, now);
  return start;
}

bool RatesFreshness::refreshDue(Time now) const {
  if (!lastEnded) return false;  // the first fetch is still out
  // A failing source must not turn every summon into a fetch: once the
  // last fetch fell short, the wait is from its end, however long ago the
  // last complete one was.
  if (lastIncomplete) return atLeast(*lastEnded, now, retryIncompleteAfter);
  return !lastComplete || atLeast(*lastComplete, now, refreshCompleteAfter);
}

RatesFreshness RatesFreshness::afterFetch(const std::optional<RatesSnapshot>& fetched, Time now) const {
  RatesFreshness next;
  next.lastEnded = now;
  next.lastComplete = lastComplete;
  // In display order, whatever answered: what came now, else what is kept.
  for (const auto code : displayOrder) {
    if (const Rate* rate = fetched ? knownRate(*fetched, code) : nullptr) {
      Rate received = *rate;
      // A rate that came without its receipt (one made of numbers alone)
      // was received now, as far as keeping it goes.
      if (received.receivedAt == Time{}) received.receivedAt = now;
      next.rates.set(code, received);
      continue;
    }
    const Rate* kept = rates.find(code);
    if (kept && isShowableKeptRate(*kept, now)) next.rates.set(code, *kept);
  }
  const bool complete = fetched && hasEverySource(*fetched);
  next.lastIncomplete = !complete;
  if (complete) next.lastComplete = now;
  return next;
}

RatesFreshness RatesFreshness::withoutExpired(Time now) const {
  RatesFreshness next = *this;
  next.rates = showable(rates, now);
  return next;
}

}  // namespace orvanta
