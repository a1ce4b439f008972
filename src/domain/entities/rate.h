#pragma once

#include <chrono>
#include <limits>

namespace orvanta {

// What a rate's `time` says about it.
enum class RateTimeKind {
  // The source gave no time we could read: the time is when the program
  // received the rate, and says nothing of how old the source's figure is.
  received,
  // When the source last updated or read the figure (the parallel dollar,
  // the P2P prices).
  sourceUpdate,
  // The day the official rate is valid from: the central bank's value
  // date, midnight in Caracas, which may lie a few days ahead.
  valueDate,
};

// One currency's rate in bolívares per unit, and when it is from. Only
// `mid` is used for conversion; `ask` and `bid` are carried along from the
// source.
//
// Times are wall-clock (system_clock) instants. A Rate made from numbers
// alone (`Rate{ask, bid, mid}`) has both times at the clock's epoch and
// kind `received`: a rate whose times nobody knows.
struct Rate {
  using Clock = std::chrono::system_clock;
  using Time = Clock::time_point;

  double ask = 0;
  double bid = 0;
  double mid = 0;
  // When the rate is from, as `timeKind` says.
  Time time{};
  RateTimeKind timeKind = RateTimeKind::received;
  // When the program received it from its source: what a kept rate's age
  // is measured from.
  Time receivedAt{};

  // A rate of zero or less, infinite or not a number is no rate at all:
  // never kept, never stored, never shown, never converted through. (A
  // source's figure beyond the double range reads as infinity.)
  constexpr bool isKnown() const { return isKnownValue(mid); }
  // The same rule for a value alone, as a history keeps it.
  static constexpr bool isKnownValue(double value) {
    return value > 0 && value <= std::numeric_limits<double>::max();
  }

  // Every field counts: the same figures from another time are another
  // rate.
  friend bool operator==(const Rate&, const Rate&) = default;
};

}  // namespace orvanta
