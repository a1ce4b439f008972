/*
 * Decides what history to fetch from the given state and moment alone: either the whole lists, or
 * single days for the routes that allow it. It records no tries itself.
 */
#include "data/history/backfill_schedule.h"

#include "core/history/rate_history.h"

namespace orvanta {

namespace {

// Indexed by the enum's value, so the entries must stay in HistoryRoute's order.
constexpr std::array<HistoryRouteInfo, 3> routes{{
    {"/v1/historicos/dolares/oficial", "BCV", "oficial", true},
    {"/v1/historicos/euros/oficial", "EUR", "oficial", true},
    {"/v1/historicos/dolares/paralelo", "MON", "paralelo", false},
}};

// Whether a try made at `last` still stands at `now` for `interval`.
bool stands(const std::optional<Rate::Time>& last, Rate::Time now, Rate::Time::duration interval) {
  // The limit is exclusive: with a 10 minute interval, a try 9 minutes old stands and one exactly
  // 10 minutes old does not.
  return last && *last <= now && now - *last < interval;
}

}  // namespace

const HistoryRouteInfo& routeInfo(HistoryRoute route) { return routes[static_cast<std::size_t>(route)]; }

std::chrono::sys_days nextWeekday(std::chrono::sys_days day) {
  // Steps before testing, so the result is always later than the day given.
  do {
    day += std::chrono::days{1};
  } while (std::chrono::weekday{day} == std::chrono::Saturday || std::chrono::weekday{day} == std::chrono::Sunday);
  return day;
}

BackfillPlan planBackfill(const BackfillState& state, Rate::Time now) {
  BackfillPlan plan;
  if (!stands(state.lastWholeLists, now, wholeListsInterval)) {
    // The lists hold every day there is, the next one included.
    plan.wholeLists = true;
    return plan;
  }
  const std::chrono::sys_days today = caracasDayOf(now);
  for (std::size_t i = 0; i < historyRoutes.size(); ++i) {
    const HistoryRoute route = historyRoutes[i];
    if (!routeInfo(route).hasDays) continue;
    const auto& newest = state.newestValueDate[i];
    // A value date equal to today does not count as ahead, so the route is still asked.
    if (newest && *newest > today) continue;
    if (stands(state.lastDayLook[i], now, dayLookInterval)) continue;
    plan.days.push_back({route, nextWeekday(today)});
  }
  return plan;
}

}  // namespace orvanta
