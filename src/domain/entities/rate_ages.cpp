/*
 * Tests rates against the age limits; isOutdated builds on caracasDayOf for value dates and on
 * believedTimeOf for the rest.
 */
#include "domain/entities/rate_ages.h"

namespace orvanta {

bool isShowableKeptRate(const Rate& rate, Rate::Time now) {
  return rate.isKnown() && rate.receivedAt > now - keptRateMaxAge && rate.receivedAt <= now + receiptClockSkew;
}

std::chrono::sys_days caracasDayOf(Rate::Time instant) {
  // Midnight in Caracas is 04:00 UTC; adding -4 hours gives 00:00 of the same date.
  return std::chrono::floor<std::chrono::days>(std::chrono::floor<std::chrono::seconds>(instant) + caracasUtcOffset);
}

Rate::Time believedTimeOf(const Rate& rate) {
  // An epoch receipt means unknown: measured from it, a present-day time would look far ahead and
  // give way to 1970.
  if (rate.timeKind == RateTimeKind::valueDate || rate.receivedAt == Rate::Time{}) return rate.time;
  return rate.time - rate.receivedAt > sourceTimeAheadAtMost ? rate.receivedAt : rate.time;
}

bool isOutdated(const Rate& rate, Rate::Time now, std::chrono::sys_days userToday) {
  if (rate.timeKind == RateTimeKind::valueDate) return (userToday - caracasDayOf(rate.time)).count() > valueDateDaysCurrent;
  return now - believedTimeOf(rate) > sourceTimeCurrent;
}

}  // namespace orvanta
