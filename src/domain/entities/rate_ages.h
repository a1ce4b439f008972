#pragma once

// How old a rate may be, every rule of it in one place: how long a kept
// rate is shown, when the rates are fetched again, when a rate on screen
// is no longer current, and when a source's own time is not believed.
// Pure: each rule is read against a moment it is given.

#include <chrono>

#include "domain/entities/rate.h"

namespace orvanta {

// --- Keeping -------------------------------------------------------------

// A kept rate received this long ago or longer is not shown any more.
inline constexpr std::chrono::days keptRateMaxAge{7};
// How far in the future a rate's receipt may lie (a clock set back a
// little since it was kept) before the rate is taken for a foreign one.
inline constexpr std::chrono::minutes receiptClockSkew{5};

// Whether a kept rate may still be shown at `now`: a known rate
// (Rate::isKnown), received less than keptRateMaxAge before `now` and not
// more than receiptClockSkew after it.
bool isShowableKeptRate(const Rate& rate, Rate::Time now);

// --- Fetching again ------------------------------------------------------

// After a fetch that failed or lacked a source, the next is due this long
// after it ended: also the least time between two fetches.
inline constexpr std::chrono::seconds retryIncompleteAfter{30};
// After a fetch that brought every source.
inline constexpr std::chrono::minutes refreshCompleteAfter{10};

// --- Current or not ------------------------------------------------------

// Venezuela keeps UTC-4 all year, without a summer time: a value date is
// midnight there.
inline constexpr std::chrono::hours caracasUtcOffset{-4};
// An official rate stays current while its value date is at most this many
// days before the user's today: calendar days, weekends and bank holidays
// counted like any other, so that no holiday calendar is needed and four
// days cover the longest run of days without a new rate. The user's today
// is the local calendar date of now and the value date Caracas's, so the
// difference is whole days: with today the 17th, a value date of the 13th
// is current and one of the 12th is not. A value date ahead of today, as
// the bank's late-afternoon rate for the next working day has, is current.
inline constexpr int valueDateDaysCurrent = 4;
// Any other rate stays current for this long after its time.
inline constexpr std::chrono::hours sourceTimeCurrent{24};
// A source's time further ahead of the rate's receipt than this is a clock
// gone wrong, not news from the future: the receipt stands in for it. Not
// applied to value dates, which lie ahead by design.
inline constexpr std::chrono::minutes sourceTimeAheadAtMost{5};

// The day in Caracas of a value date (or of any instant).
std::chrono::sys_days caracasDayOf(Rate::Time instant);

// When a rate is from, as far as the program believes it: its time, but
// for a source's time (not a value date) more than sourceTimeAheadAtMost
// after its known receipt, which gives way to the receipt.
Rate::Time believedTimeOf(const Rate& rate);

// Whether a rate with a time is no longer current at `now`, for a user
// whose local calendar date is `userToday`: a value date more than
// valueDateDaysCurrent days before it; any other time (believedTimeOf) more
// than sourceTimeCurrent before `now`.
bool isOutdated(const Rate& rate, Rate::Time now, std::chrono::sys_days userToday);

}  // namespace orvanta
