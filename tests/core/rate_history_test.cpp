/*
 * Checks how a rate and its history become the short texts about change and about the next
 * official rate. One path picks the earlier value to ask for, computes the change with rateChange
 * and words it with changeText and spokenChange. The other takes the newest value date in the
 * history through nextOfficialRate to nextOfficialText. The computing step in each path returns an
 * empty optional when there is nothing to show, so the wording functions are only called on a
 * result. Instants are built from Caracas wall-clock times, four hours behind UTC.
 */
#include "core/history/rate_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/format/number_formatters.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using Time = Rate::Time;

constexpr double inf = std::numeric_limits<double>::infinity();
// Within this namespace the name hides the C library function nan, so a plain nan in the tables is
// the value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An instant given as Caracas wall-clock time.
Time caracas(year_month_day date, hours h, minutes m = 0min) { return Time{sys_days{date} + h + m + 4h}; }

// The same number fills all three value fields, so a test does not depend on which of them is
// read. The rate's time is midnight in Caracas on its value date, while the last field is set to
// 09:00 that day.
Rate valueDated(double v, year_month_day date) {
  return {v, v, v, caracasMidnightOf(sys_days{date}), RateTimeKind::valueDate, caracas(date, 9h)};
}
// Both time fields hold the same instant here, in contrast to a value-dated rate.
Rate sourceTimed(double v, Time time) { return {v, v, v, time, RateTimeKind::sourceUpdate, time}; }
HistoryPoint valueDatePoint(double v, year_month_day date) {
  return {caracasMidnightOf(sys_days{date}), RateTimeKind::valueDate, v};
}

// Midnight in Caracas is 04:00 UTC. One nanosecond earlier already belongs to the day before, so
// the two conversions must agree exactly at the boundary.
TEST(CaracasDays, AValueDateIsMidnightInCaracasWhateverTheInstantsAround) {
  const sys_days day{2026y / December / 21};
  EXPECT_EQ(caracasMidnightOf(day), Time{day + 4h});
  EXPECT_EQ(caracasDayOf(caracasMidnightOf(day)), day);
  EXPECT_EQ(caracasDayOf(caracasMidnightOf(day) - 1ns), day - days{1});
  // 23:59 in Caracas is already the next day in UTC.
  EXPECT_EQ(caracasDayOf(caracas(2026y / December / 21, 23h, 59min)), day);
}

TEST(PercentText, TwoDecimalsAlwaysInTheVenezuelanFormat) {
  struct Row {
    double value;
    std::string text;
  };
  for (const Row& row : std::vector<Row>{{0.6, "0,60"},
                                          {0.005, "0,01"},
                                          {1.25, "1,25"},
                                          {12.5, "12,50"},
                                          {1250, "1.250,00"},
                                          {-0.6, "-0,60"},
                                          {inf, "\xE2\x80\x94"},
                                          {nan, "\xE2\x80\x94"}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(NumberFormatters::percent(row.value), row.text);
  }
}

// The code decides the kind of query. BCV and EUR look for the value date before their own,
// because official rates change by date and not by the hour; the other codes look exactly 24 hours
// back.
TEST(EarlierValueQueries, OfficialRatesByValueDateTheOthersADayBack) {
  const Time at = caracas(2026y / December / 17, 10h, 30min);
  // The query carries the midnight of the rate's own value date, here 18/12, and leaves finding
  // the date before it to whoever answers the query.
  EXPECT_EQ(earlierValueQuery("BCV", valueDated(36.5, 2026y / December / 18)),
            (EarlierValueQuery{EarlierBasis::previousValueDate, caracasMidnightOf(sys_days{2026y / December / 18})}));
  EXPECT_EQ(earlierValueQuery("EUR", valueDated(39.1, 2026y / December / 17)),
            (EarlierValueQuery{EarlierBasis::previousValueDate, caracasMidnightOf(sys_days{2026y / December / 17})}));
  // Without its value date, an official rate stands for the day it came.
  EXPECT_EQ(earlierValueQuery("BCV", Rate{36.5, 36.5, 36.5, at, RateTimeKind::received, at}),
            (EarlierValueQuery{EarlierBasis::previousValueDate, caracasMidnightOf(sys_days{2026y / December / 17})}));
  // At 10:30 on 17/12 these ask for the value at 10:30 on 16/12.
  for (const char* code : {"MON", "USDT", "ETH"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(earlierValueQuery(code, sourceTimed(40, at)), (EarlierValueQuery{EarlierBasis::dayBefore, at - 24h}));
  }
  EXPECT_EQ(earlierValueQuery("USDT", Rate{40, 40, 40}), std::nullopt) << "a rate whose time nobody knows";
  // Zero and infinity are not usable rates, so no earlier value is asked for even though the time
  // is known.
  EXPECT_EQ(earlierValueQuery("USDT", sourceTimed(0, at)), std::nullopt);
  EXPECT_EQ(earlierValueQuery("USDT", sourceTimed(inf, at)), std::nullopt);
}

// One row of the change table. The optional earlier value separates having no history from having
// a history with an unusable number in it.
struct ChangeCase {
  const char* name;
  double now;
  std::optional<double> earlier;
  // What the row shows and the screen reader says; empty for no change.
  std::string text;
  std::string spoken;

  // Defined inside the struct, this is still found by GoogleTest through its argument, and a
  // failure then shows the row's name.
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class RateChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RateChanges, ShowAnArrowAndTwoDecimalsOrNothing) {
  const ChangeCase& c = GetParam();
  const Time at = caracas(2026y / December / 17, 10h);
  std::optional<HistoryPoint> earlier;
  // The earlier point is always dated 16/12, which is where the date in the spoken texts comes
  // from.
  if (c.earlier) earlier = valueDatePoint(*c.earlier, 2026y / December / 16);
  const auto change = rateChange(sourceTimed(c.now, at), earlier);
  // An empty expected text means that rateChange itself must return nothing, not that some later
  // step writes an empty string.
  if (c.text.empty()) {
    EXPECT_EQ(change, std::nullopt);
    return;
  }
  // A fatal assertion, because the lines below dereference the optional.
  ASSERT_TRUE(change);
  EXPECT_EQ(changeText(*change), c.text);
  EXPECT_EQ(spokenChange(*change, 0s), c.spoken);
}

// The threshold is the rounded text, not equality of the numbers. From 100 to 100.006 is 0.006 %,
// which rounds to 0,01 and is shown; to 100.004 is 0.004 %, which would read 0,00 and so counts as
// no change. The arrow or the verb carries the direction, so a fall to 98.75 reads 1,25 without a
// minus. In the last row 1e308 over 1e-300 exceeds the range of a double, and an infinite share
// must be dropped too.
INSTANTIATE_TEST_SUITE_P(
    Table, RateChanges,
    ::testing::Values(
        ChangeCase{"Rising", 100.6, 100.0, "\xE2\x96\xB2 0,60 %", "sube 0,60 % desde el 16/12"},
        ChangeCase{"Falling", 98.75, 100.0, "\xE2\x96\xBC 1,25 %", "baja 1,25 % desde el 16/12"},
        ChangeCase{"RoundsUpToTheSecondDecimal", 100.006, 100.0, "\xE2\x96\xB2 0,01 %", "sube 0,01 % desde el 16/12"},
        ChangeCase{"Doubling", 200, 100.0, "\xE2\x96\xB2 100,00 %", "sube 100,00 % desde el 16/12"},
        ChangeCase{"LargeMoveGrouped", 1350, 100.0, "\xE2\x96\xB2 1.250,00 %", "sube 1.250,00 % desde el 16/12"},
        ChangeCase{"Unchanged", 100, 100.0, "", ""},
        ChangeCase{"BelowTheShownDecimals", 100.004, 100.0, "", ""},
        ChangeCase{"NoEarlierValue", 100, std::nullopt, "", ""},
        ChangeCase{"EarlierZero", 100, 0.0, "", ""},
        ChangeCase{"EarlierInfinite", 100, inf, "", ""},
        ChangeCase{"EarlierNaN", 100, nan, "", ""},
        ChangeCase{"NowNotARate", 0, 100.0, "", ""},
        ChangeCase{"NowInfinite", inf, 100.0, "", ""},
        ChangeCase{"ShareOverflows", 1e308, 1e-300, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The second argument of spokenChange is the user's offset from UTC. It moves the named day of an
// ordinary instant, so the same point is the 15th at -4h and the 16th at 0h.
TEST(SpokenChange, DatesAValueDateInCaracasAndAnyOtherTimeOnTheUsersCalendar) {
  const Rate now = sourceTimed(101, caracas(2026y / December / 17, 10h));
  // 23:00 in Caracas on the 15th is 03:00 UTC on the 16th.
  const HistoryPoint late{caracas(2026y / December / 15, 23h), RateTimeKind::sourceUpdate, 100};
  EXPECT_EQ(spokenChange(*rateChange(now, late), -4h), "sube 1,00 % desde el 15/12");
  EXPECT_EQ(spokenChange(*rateChange(now, late), 0h), "sube 1,00 % desde el 16/12");
  // This point is 04:00 UTC on the 15th, or 13:00 nine hours further east, so the 15th is named
  // there as well.
  const HistoryPoint valueDate = valueDatePoint(100, 2026y / December / 15);
  EXPECT_EQ(spokenChange(*rateChange(now, valueDate), 9h), "sube 1,00 % desde el 15/12");
}

// --- tomorrow's official rate ----------------------------------------------

struct NextCase {
  const char* name;
  Time now;
  // The rate the row shows, by its value date.
  year_month_day current;
  // The newest value date the history holds after today, if any.
  std::optional<year_month_day> newest;
  // What the subtitle adds; empty for nothing.
  std::string text;

  friend void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }
};

class NextOfficialRates : public ::testing::TestWithParam<NextCase> {};

// A next rate is named only while its value date lies after today in Caracas and is not the one
// the row already shows. At 23:59 on 17/12 the rate for 18/12 is still ahead; one minute later it
// is today's and the text goes away, even though the row still shows the 17th.
TEST_P(NextOfficialRates, NameTheNextValueDateUntilItBegins) {
  const NextCase& c = GetParam();
  std::optional<HistoryPoint> newest;
  // The value is the same in all rows, so they differ only in instants and dates.
  if (c.newest) newest = valueDatePoint(784.66, *c.newest);
  const auto next = nextOfficialRate(valueDated(780.5, c.current), newest, c.now);
  if (c.text.empty()) {
    EXPECT_EQ(next, std::nullopt);
    return;
  }
  ASSERT_TRUE(next);
  EXPECT_EQ(nextOfficialText(*next), c.text);
}

// Thursday 17/12/2026 and around it; 21/12 is a Monday; 25/12 a Friday.
INSTANTIATE_TEST_SUITE_P(
    Table, NextOfficialRates,
    ::testing::Values(
        // Before the bank publishes, the history's newest day is today.
        NextCase{"At1659NothingPublished", caracas(2026y / December / 17, 16h, 59min), 2026y / December / 17,
                 2026y / December / 17, ""},
        NextCase{"At1701TomorrowPublished", caracas(2026y / December / 17, 17h, 1min), 2026y / December / 17,
                 2026y / December / 18, "vie 18/12: 784,66"},
        NextCase{"JustBeforeMidnight", caracas(2026y / December / 17, 23h, 59min), 2026y / December / 17,
                 2026y / December / 18, "vie 18/12: 784,66"},
        NextCase{"AtMidnightItIsToday", caracas(2026y / December / 18, 0h), 2026y / December / 17,
                 2026y / December / 18, ""},
        NextCase{"FridayEveningNamesMonday", caracas(2026y / December / 18, 19h), 2026y / December / 18,
                 2026y / December / 21, "lun 21/12: 784,66"},
        NextCase{"OverTheWeekend", caracas(2026y / December / 20, 12h), 2026y / December / 18,
                 2026y / December / 21, "lun 21/12: 784,66"},
        NextCase{"HolidayGapThursdayToMonday", caracas(2026y / December / 24, 17h, 30min), 2026y / December / 24,
                 2026y / December / 28, "lun 28/12: 784,66"},
        NextCase{"OnTheHoliday", caracas(2026y / December / 25, 10h), 2026y / December / 24,
                 2026y / December / 28, "lun 28/12: 784,66"},
        NextCase{"NewestDayIsToday", caracas(2026y / December / 21, 18h), 2026y / December / 21,
                 2026y / December / 21, ""},
        NextCase{"NoHistory", caracas(2026y / December / 17, 18h), 2026y / December / 17, std::nullopt, ""},
        // The row's source already serves the rate ahead.
        NextCase{"RowAlreadyShowsIt", caracas(2026y / December / 17, 18h), 2026y / December / 18,
                 2026y / December / 18, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first expectation shows that the unchanged point is accepted, so each refusal after it is
// due to the one field altered in the copy.
TEST(NextOfficialRates, NeedAKnownValueOnAValueDate) {
  const Time now = caracas(2026y / December / 17, 18h);
  const Rate current = valueDated(780.5, 2026y / December / 17);
  const HistoryPoint ahead = valueDatePoint(784.66, 2026y / December / 18);
  EXPECT_TRUE(nextOfficialRate(current, ahead, now));
  for (double v : {0.0, -1.0, inf, nan}) {
    HistoryPoint bad = ahead;
    bad.value = v;
    EXPECT_EQ(nextOfficialRate(current, bad, now), std::nullopt) << v;
  }
  HistoryPoint notADate = ahead;
  // The instant is still a midnight in Caracas, yet without the value-date kind it does not count
  // as the day a rate applies to.
  notADate.timeKind = RateTimeKind::received;
  EXPECT_EQ(nextOfficialRate(current, notADate, now), std::nullopt);
  EXPECT_EQ(nextOfficialText(NextOfficialRate{sys_days{2026y / December / 20}, 1234.5}), "dom 20/12: 1.234,50");
  // The value follows nf, so a rate below one gets four decimals here as well.
  EXPECT_EQ(nextOfficialText(NextOfficialRate{sys_days{2026y / December / 23}, 0.5}), "mié 23/12: 0,5000");
}

}  // namespace
}  // namespace orvanta
