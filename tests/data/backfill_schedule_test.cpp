/*
 * Checks planBackfill, which decides from the saved state and the current instant what history to
 * fetch: the whole lists, single days on some routes, or nothing. The instant is passed in, so
 * each row fixes its own clock and expects one exact plan. The helpers build a state in which
 * nothing is due except what a row changes. A last test pins the path and currency code behind
 * each route.
 */
#include "data/history/backfill_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/history/rate_history.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using Time = Rate::Time;

// Reads its arguments as Caracas wall-clock time and adds the four hours to UTC, so 17:00 on 17/12
// is 21:00 UTC.
Time caracas(year_month_day date, hours h, minutes m = 0min) { return Time{sys_days{date} + h + m + 4h}; }

constexpr auto dollar = HistoryRoute::officialDollar;
constexpr auto euro = HistoryRoute::officialEuro;

// One row: a state and an instant go in, and the plan that must come out is compared as a whole,
// including the order of its days.
struct ScheduleCase {
  const char* name;
  Time now;
  BackfillState state;
  BackfillPlan plan;

  friend void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }
};

// Thursday 17/12/2026; 18/12 is a Friday, 21/12 a Monday.
const Time thursday1700 = caracas(2026y / December / 17, 17h);
const sys_days thu{2026y / December / 17};
const sys_days fri{2026y / December / 18};
const sys_days mon{2026y / December / 21};

// Lists fetched this morning; the history's newest official day is today.
BackfillState listedToday(std::optional<sys_days> newest = thu) {
  BackfillState state;
  state.lastWholeLists = caracas(2026y / December / 17, 9h);
  // Index 0 is the dollar route and 1 the euro. The third entry stays on Thursday whatever is
  // passed, and no plan in the table asks for a day on that route.
  state.newestValueDate = {newest, newest, thu};
  return state;
}

// Works on its own copy, so calls can be nested inside a row without touching another row's state.
BackfillState with(BackfillState state, std::optional<Time> dollarLook, std::optional<Time> euroLook) {
  state.lastDayLook = {dollarLook, euroLook, std::nullopt};
  return state;
}

class BackfillSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(BackfillSchedule, NamesWhatToFetch) {
  const ScheduleCase& c = GetParam();
  EXPECT_EQ(planBackfill(c.state, c.now), c.plan);
}

// Two limits are tested on both sides. Lists fetched at 09:00 are left alone at 08:59 the next day
// and fetched again at 09:00; a look at 17:00 blocks another at 17:09:59 but not at 17:10. When
// the whole lists are due, the plan names no single days. Otherwise each route looks for the next
// weekday after today unless its newest date is already ahead, so Thursday asks for Friday, and
// Friday through Sunday ask for Monday.
INSTANTIATE_TEST_SUITE_P(
    Table, BackfillSchedule,
    ::testing::Values(
        ScheduleCase{"FirstRunFetchesTheWholeLists", thursday1700, BackfillState{}, BackfillPlan{true, {}}},
        ScheduleCase{"ListsAgainOnlyAfter24Hours", caracas(2026y / December / 18, 8h, 59min),
                     listedToday(mon), BackfillPlan{}},
        ScheduleCase{"ListsAfter24Hours", caracas(2026y / December / 18, 9h), listedToday(fri),
                     BackfillPlan{true, {}}},
        ScheduleCase{"ListsFetchedInTheFutureCountAsNone", thursday1700,
                     [] {
                       auto s = listedToday(fri);
                       // One hour after the row's own instant. A time ahead of the clock, as after
                       // the clock is set back, must not postpone the fetch.
                       s.lastWholeLists = caracas(2026y / December / 17, 18h);
                       return s;
                     }(),
                     BackfillPlan{true, {}}},
        ScheduleCase{"NoDayAheadKnownLooksForTheNextWeekday", thursday1700, listedToday(),
                     BackfillPlan{false, {{dollar, fri}, {euro, fri}}}},
        ScheduleCase{"WithinTenMinutesOfALookNothing", thursday1700 + 9min + 59s,
                     with(listedToday(), thursday1700, thursday1700), BackfillPlan{}},
        ScheduleCase{"TenMinutesAfterALookAgain", thursday1700 + 10min, with(listedToday(), thursday1700, thursday1700),
                     BackfillPlan{false, {{dollar, fri}, {euro, fri}}}},
        ScheduleCase{"EachRouteOnItsOwnTurn", thursday1700 + 10min,
                     with(listedToday(), thursday1700, thursday1700 + 5min), BackfillPlan{false, {{dollar, fri}}}},
        ScheduleCase{"KnownAheadNotAgain", thursday1700 + 2h, with(listedToday(fri), thursday1700, thursday1700),
                     BackfillPlan{}},
        ScheduleCase{"OneRouteKnownTheOtherStillLooked", thursday1700 + 20min,
                     [] {
                       auto s = with(listedToday(), thursday1700, thursday1700);
                       // Only the dollar route knows Friday now, so the plan must keep the euro
                       // look and drop the other.
                       s.newestValueDate[0] = fri;
                       return s;
                     }(),
                     BackfillPlan{false, {{euro, fri}}}},
        ScheduleCase{"WhenThatDayBeginsLookAgain", caracas(2026y / December / 18, 0h, 1min),
                     with(listedToday(fri), thursday1700, thursday1700), BackfillPlan{false, {{dollar, mon}, {euro, mon}}}},
        ScheduleCase{"FridayEveningLooksForMonday", caracas(2026y / December / 18, 17h, 30min),
                     [] {
                       auto s = listedToday(fri);
                       // Moved forward because Thursday's 09:00 fetch would be more than 24 hours
                       // old here, and the plan would then be the whole lists instead of a day
                       // look.
                       s.lastWholeLists = caracas(2026y / December / 18, 9h);
                       return s;
                     }(),
                     BackfillPlan{false, {{dollar, mon}, {euro, mon}}}},
        ScheduleCase{"SundayLooksForMonday", caracas(2026y / December / 20, 12h),
                     [] {
                       auto s = listedToday(fri);
                       // Refreshed for the same reason, so that only the search for the next
                       // weekday is left to decide.
                       s.lastWholeLists = caracas(2026y / December / 20, 9h);
                       return s;
                     }(),
                     BackfillPlan{false, {{dollar, mon}, {euro, mon}}}},
        ScheduleCase{"ALookInTheFutureCountsAsNone", thursday1700,
                     with(listedToday(), thursday1700 + 1h, thursday1700 + 1h),
                     BackfillPlan{false, {{dollar, fri}, {euro, fri}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The codes tie each route to the rates stored under BCV, EUR and MON, so a wrong pair would file
// one currency's history under another.
TEST(HistoryRoutes, NameTheServicesPathsAndCurrencies) {
  EXPECT_EQ(routeInfo(dollar).path, "/v1/historicos/dolares/oficial");
  EXPECT_EQ(routeInfo(dollar).code, "BCV");
  EXPECT_EQ(routeInfo(euro).path, "/v1/historicos/euros/oficial");
  EXPECT_EQ(routeInfo(euro).code, "EUR");
  EXPECT_EQ(routeInfo(HistoryRoute::parallelDollar).path, "/v1/historicos/dolares/paralelo");
  EXPECT_EQ(routeInfo(HistoryRoute::parallelDollar).code, "MON");
  EXPECT_FALSE(routeInfo(HistoryRoute::parallelDollar).hasDays);
}

}  // namespace
}  // namespace orvanta
