#pragma once

// When the history of the official and parallel rates is asked of the
// rate service: a pure function of the moment, of what the history knows
// and of the last tries, so that the schedule is tested on tables of
// moments. The owner of the rates asks it with each refresh and fetches
// what it names (RemoteHistoryRepository::fetch).
//
// The rules:
//   - The whole lists (every route) at most once in 24 hours: they carry
//     every business day since 2023 and take a large body each.
//   - Between those, for each official route, while the history knows no
//     value date after today (Caracas), one day is asked for: the next
//     weekday after today, as the bank publishes around 17:00 for the next
//     business day. At most once per route in 10 minutes, so that a
//     published rate shows within 10 minutes while the panel is in use.
//     Once a value date after today is known, that route is not asked
//     again until that day begins. A next business day after a holiday is
//     not guessed: the next whole lists bring it.
//   - A last try that lies ahead of `now` (the clock was set back) counts
//     as no try.

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/entities/rate.h"

namespace orvanta {

enum class HistoryRoute { officialDollar, officialEuro, parallelDollar };

inline constexpr std::array<HistoryRoute, 3> historyRoutes{HistoryRoute::officialDollar, HistoryRoute::officialEuro,
                                                           HistoryRoute::parallelDollar};

// Where a route's history lives and what it holds.
struct HistoryRouteInfo {
  // Under the rate service's base URL.
  std::string_view path;
  // The currency its rates are of.
  std::string_view code;
  // The "fuente" its entries name.
  std::string_view fuente;
  // Whether one day of it can be asked for alone (path + "/YYYY/MM/DD").
  bool hasDays;
};

const HistoryRouteInfo& routeInfo(HistoryRoute route);

// How long a whole lists' fetch stands, and a single day's look.
inline constexpr std::chrono::hours wholeListsInterval{24};
inline constexpr std::chrono::minutes dayLookInterval{10};

struct BackfillState {
  // When the whole lists were last asked for.
  std::optional<Rate::Time> lastWholeLists;
  // Per route, in historyRoutes' order: the newest value date the history
  // knows, when it knows one.
  std::array<std::optional<std::chrono::sys_days>, 3> newestValueDate;
  // Per route: when one day of it was last asked for.
  std::array<std::optional<Rate::Time>, 3> lastDayLook;
};

struct DayLook {
  HistoryRoute route;
  std::chrono::sys_days day;

  friend bool operator==(const DayLook&, const DayLook&) = default;
};

struct BackfillPlan {
  bool wholeLists = false;
  std::vector<DayLook> days;

  bool empty() const { return !wholeLists && days.empty(); }
  friend bool operator==(const BackfillPlan&, const BackfillPlan&) = default;
};

// What to fetch at `now`; the caller notes its tries in the state it
// passes next time.
BackfillPlan planBackfill(const BackfillState& state, Rate::Time now);

// The next weekday after `day` (a Friday's is the Monday).
std::chrono::sys_days nextWeekday(std::chrono::sys_days day);

}  // namespace orvanta
