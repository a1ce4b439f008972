#pragma once

// The rates through time as the panel reads them: which earlier value a
// rate is compared with, how its change reads and is spoken, and whether
// the official rows name the next value date. Pure functions over the
// rates, the history's answers and the moments they are given; the
// history itself is kept by the data layer (data/history/).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "domain/entities/rate.h"
#include "domain/entities/rate_ages.h"
#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// Caracas's day and its offset are the age rules' (rate_ages.h).
// A day as the panel writes dates, "16/12".
std::string dayMonth(std::chrono::sys_days day);
// Midnight in Caracas at the start of `day`: the instant a value date is.
Rate::Time caracasMidnightOf(std::chrono::sys_days day);

// One value the history holds for a currency, at the rate's own time.
struct HistoryPoint {
  Rate::Time time{};
  RateTimeKind timeKind = RateTimeKind::received;
  double value = 0;

  friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

// Which earlier value a rate is compared with.
enum class EarlierBasis {
  // The value of the latest value date before `bound`, the rate's own value
  // date: the previous business day's official rate, whatever the days
  // between (a weekend, a holiday).
  previousValueDate,
  // The latest value recorded at or before `bound`, 24 hours before the
  // rate's time: the market rates move at any hour, every day.
  dayBefore,
};

struct EarlierValueQuery {
  EarlierBasis basis = EarlierBasis::dayBefore;
  Rate::Time bound{};

  friend bool operator==(const EarlierValueQuery&, const EarlierValueQuery&) = default;
};

// How the earlier value of `code`'s `rate` is looked for: the official
// currencies (BCV, EUR) by value date, the others a day back. Nothing for a
// rate that is not known or whose time nobody knows (the clock's epoch):
// there is no "before" to look at. `code` is a currency of the catalogue.
std::optional<EarlierValueQuery> earlierValueQuery(std::string_view code, const Rate& rate);

// How much a rate moved since its earlier value.
struct RateChange {
  bool rising = false;
  // The move in per cent of the earlier value, without its sign.
  double percent = 0;
  // The value it is compared with.
  HistoryPoint earlier;

  friend bool operator==(const RateChange&, const RateChange&) = default;
};

// The change from `earlier` to `rate`; nothing when there is no earlier
// value, when either is not a known rate (zero, negative, not finite), or
// when the move rounds to 0,00 % (what the row would show is no move).
std::optional<RateChange> rateChange(const Rate& rate, const std::optional<HistoryPoint>& earlier);

// "▲ 0,60 %" or "▼ 1,25 %": the arrow, the share with two decimals in the
// Venezuelan format, and the sign.
std::string changeText(const RateChange& change);

// The change as a screen reader says it: "sube 0,60 % desde el 16/12",
// "baja 1,25 % desde el 16/12". The date is the earlier value's: a value
// date in Caracas, any other time on the user's calendar, which is
// `utcOffset` ahead of UTC at that time.
std::string spokenChange(const RateChange& change, std::chrono::seconds utcOffset);

// What the history says of the rates on screen: empty until it answers,
// and whenever it cannot be used.
struct HistoryLookup {
  // Per code: the earlier value its change is measured against
  // (earlierValueQuery), where the history holds one.
  CodeMap<HistoryPoint> earlier;
  // Per official code: the newest value date after today in Caracas, with
  // its value, where the history holds one (nextOfficialRate).
  CodeMap<HistoryPoint> newestAhead;

  friend bool operator==(const HistoryLookup&, const HistoryLookup&) = default;
};

// An official rate published ahead of its value date.
struct NextOfficialRate {
  std::chrono::sys_days valueDate;
  double value = 0;

  friend bool operator==(const NextOfficialRate&, const NextOfficialRate&) = default;
};

// Whether an official row names its next rate at `now`: when the newest
// value date the history knows for the currency (`newestKnown`) lies after
// today in Caracas and after the value date of the rate the row shows
// (`current`), with a known value. From midnight of that day on it is
// today's rate, and the row names nothing more. The bank publishes for the
// next business day; the history's dates are taken as they are, so a
// Friday's next date is a Monday and a holiday is simply skipped.
std::optional<NextOfficialRate> nextOfficialRate(const Rate& current, const std::optional<HistoryPoint>& newestKnown,
                                                 Rate::Time now);

// "lun 21/12: 784,66": the value date's weekday, shortened as Spanish
// calendars do, its day and month, and the value in the Venezuelan format.
std::string nextOfficialText(const NextOfficialRate& next);

}  // namespace orvanta
