/*
 * Finds the bound for an earlier-value lookup, works out the percentage move from that value, and
 * writes moves and upcoming official rates as short Spanish text. earlierValueQuery gives the
 * caller what to look up, and the point found goes to rateChange, whose result feeds changeText
 * and spokenChange. nextOfficialRate and nextOfficialText form a second path. Missing or unusable
 * input ends either path as nullopt before any text is made.
 */
#include "core/history/rate_history.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/format/number_formatters.h"
#include "domain/entities/currency.h"

namespace orvanta {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::sys_days;

constexpr char kUpArrow[] = "\xE2\x96\xB2";    // ▲
constexpr char kDownArrow[] = "\xE2\x96\xBC";  // ▼

// The share as the row shows it: rounded to two decimals.
double shownPercent(double percent) { return std::round(percent * 100) / 100; }

}  // namespace

std::string dayMonth(sys_days day) {
  const std::chrono::year_month_day date{day};
  char text[8];
  std::snprintf(text, sizeof text, "%02u/%02u", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()));
  return text;
}

// The offset is what is added to UTC to reach Caracas time, so going from a local day back to an
// instant subtracts it.
Rate::Time caracasMidnightOf(sys_days day) { return Rate::Time{day - caracasUtcOffset}; }

std::optional<EarlierValueQuery> earlierValueQuery(std::string_view code, const Rate& rate) {
  if (!Rate::isKnownValue(rate.mid) || rate.time == Rate::Time{}) return std::nullopt;
  if (currencyOf(code).kind == CurrencyKind::official) {
    // An official rate that came without its value date stands for the
    // day it was received on.
    return EarlierValueQuery{EarlierBasis::previousValueDate, caracasMidnightOf(caracasDayOf(rate.time))};
  }
  // A rate timed 15:30 on the 17th gets 15:30 on the 16th as its bound.
  return EarlierValueQuery{EarlierBasis::dayBefore, rate.time - std::chrono::hours{24}};
}

std::optional<RateChange> rateChange(const Rate& rate, const std::optional<HistoryPoint>& earlier) {
  if (!earlier || !Rate::isKnownValue(rate.mid) || !Rate::isKnownValue(earlier->value)) return std::nullopt;
  // The known-value checks above keep a zero out of the divisor. A move of 0.004 % rounds to 0 and
  // gives no change, while 0.006 % rounds to 0.01 and is kept.
  const double percent = (rate.mid - earlier->value) / earlier->value * 100;
  // Two known rates far apart can still overflow the share.
  if (!std::isfinite(percent) || shownPercent(std::fabs(percent)) == 0) return std::nullopt;
  // The share is stored unrounded and is never zero here, so rising being false means a fall.
  return RateChange{percent > 0, std::fabs(percent), *earlier};
}

std::string changeText(const RateChange& change) {
  return std::string(change.rising ? kUpArrow : kDownArrow) + " " +
         NumberFormatters::percent(shownPercent(change.percent)) + " %";
}

std::string spokenChange(const RateChange& change, std::chrono::seconds utcOffset) {
  // A value date is midnight in Caracas, which a user further west would see as the evening
  // before: the 16th would read as the 15th. Hence it skips the user's offset.
  const sys_days since = change.earlier.timeKind == RateTimeKind::valueDate
                             ? caracasDayOf(change.earlier.time)
                             : floor<days>(floor<std::chrono::seconds>(change.earlier.time) + utcOffset);
  return std::string(change.rising ? "sube " : "baja ") + NumberFormatters::percent(shownPercent(change.percent)) +
         " % desde el " + dayMonth(since);
}

std::optional<NextOfficialRate> nextOfficialRate(const Rate& current, const std::optional<HistoryPoint>& newestKnown,
                                                 Rate::Time now) {
  if (!newestKnown || newestKnown->timeKind != RateTimeKind::valueDate || !Rate::isKnownValue(newestKnown->value))
    return std::nullopt;
  const sys_days next = caracasDayOf(newestKnown->time);
  // With 21/12 as the newest date, the 20th still names it and the 21st does not.
  if (next <= caracasDayOf(now)) return std::nullopt;
  // The row's own rate may already be the one ahead, when its source
  // served it early.
  if (current.timeKind == RateTimeKind::valueDate && current.time != Rate::Time{} &&
      caracasDayOf(current.time) >= next)
    return std::nullopt;
  return NextOfficialRate{next, newestKnown->value};
}

std::string nextOfficialText(const NextOfficialRate& next) {
  // Starts on Sunday because c_encoding counts from 0 for Sunday to 6 for Saturday.
  static constexpr std::array<const char*, 7> weekdays{"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
  const std::chrono::weekday weekday{next.valueDate};
  return std::string(weekdays[weekday.c_encoding()]) + " " + dayMonth(next.valueDate) + ": " +
         NumberFormatters::nf(next.value);
}

}  // namespace orvanta
