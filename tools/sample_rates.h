#pragma once

// Rates of a plausible day, what the history holds of them, the moment and
// zone they are seen in, and a clipboard that keeps nothing, shared by the render tool, the screenshot
// test and the panel benchmark so that all draw the same panel.

#include <chrono>
#include <string>

#include "core/history/rate_history.h"
#include "domain/entities/rates_snapshot.h"
#include "platform/desktop/clipboard.h"
#include "presentation/providers/wall_clock_provider.h"

namespace orvanta::sample {

using namespace std::chrono_literals;

// Caracas time, UTC-4: the user sits where the rates come from.
inline constexpr std::chrono::seconds utcOffset = -4h;

// Thursday 17 December 2026, 10:25 in Caracas: the pictures' "now".
inline Rate::Time now() {
  return std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 14h + 25min;
}

// The pictures' zone at `moment`, by default their "now".
inline WallClock wallClock(Rate::Time moment = now()) {
  return {.now = [moment] { return moment; }, .utcOffsetAt = [](Rate::Time) { return utcOffset; }};
}

// A rate as a source gives it, from `time`, received a minute before now.
inline Rate rateOf(double ask, double bid, double mid, Rate::Time time, RateTimeKind kind) {
  return Rate{ask, bid, mid, time, kind, now() - 1min};
}

// Midnight in Caracas that begins `date`: an official value date.
inline Rate::Time valueDate(std::chrono::year_month_day date) {
  return std::chrono::sys_days{date} + 4h;
}

// This morning's rates: the official ones valid from today, the others
// updated at their sources minutes ago.
inline RatesSnapshot dayRates() {
  using std::chrono::December;
  const auto today = valueDate(2026y / December / 17);
  RateTable table;
  table.set("BCV", rateOf(254.55, 254.55, 254.55, today, RateTimeKind::valueDate));
  table.set("EUR", rateOf(296.1, 296.1, 296.1, today, RateTimeKind::valueDate));
  table.set("MON", rateOf(361.4, 361.4, 361.4, now() - 85min, RateTimeKind::sourceUpdate));
  table.set("USDT", rateOf(386.0, 384.4, 385.2, now() - 4min, RateTimeKind::sourceUpdate));
  table.set("ETH", rateOf(1254300.0, 1249700.0, 1252000.0, now() - 3min, RateTimeKind::sourceUpdate));
  return RatesSnapshot(table);
}

// Rates kept from days ago, as the panel shows them when no source has
// answered since: the official ones from a value date six days back, the
// parallel dollar two days old, and the P2P prices from yesterday evening,
// still current.
inline RatesSnapshot oldRates() {
  using std::chrono::December;
  const auto sixDaysBack = valueDate(2026y / December / 11);
  RateTable table;
  table.set("BCV", rateOf(251.9, 251.9, 251.9, sixDaysBack, RateTimeKind::valueDate));
  table.set("EUR", rateOf(293.4, 293.4, 293.4, sixDaysBack, RateTimeKind::valueDate));
  table.set("MON", rateOf(355.0, 355.0, 355.0, now() - 49h, RateTimeKind::sourceUpdate));
  table.set("USDT", rateOf(384.0, 382.6, 383.3, now() - 15h, RateTimeKind::sourceUpdate));
  table.set("ETH", rateOf(1261000.0, 1256400.0, 1258700.0, now() - 15h, RateTimeKind::sourceUpdate));
  return RatesSnapshot(table);
}

// What the history holds of this morning's rates: the official ones'
// previous value date, the others' values of a day before. Two rise and
// two fall, each by its own share.
inline HistoryLookup dayHistory() {
  using std::chrono::December;
  const auto yesterday = valueDate(2026y / December / 16);
  HistoryLookup history;
  history.earlier.set("BCV", HistoryPoint{yesterday, RateTimeKind::valueDate, 253.03});          // ▲ 0,60 %
  history.earlier.set("EUR", HistoryPoint{yesterday, RateTimeKind::valueDate, 297.85});          // ▼ 0,59 %
  // A day and half an hour before the parallel rate's time (09:00).
  history.earlier.set("MON", HistoryPoint{now() - 24h - 115min, RateTimeKind::sourceUpdate, 355.8});  // ▲ 1,57 %
  history.earlier.set("USDT", HistoryPoint{now() - 24h - 30min, RateTimeKind::sourceUpdate, 390.08});  // ▼ 1,25 %
  history.earlier.set("ETH", HistoryPoint{now() - 25h, RateTimeKind::sourceUpdate, 1231000.0});        // ▲ 1,71 %
  return history;
}

// The same history in the evening, once the bank has published the
// official dollar valid from tomorrow, Friday.
inline HistoryLookup eveningHistory() {
  using std::chrono::December;
  HistoryLookup history = dayHistory();
  history.newestAhead.set("BCV", HistoryPoint{valueDate(2026y / December / 18), RateTimeKind::valueDate, 256.18});
  return history;
}

class NullClipboard final : public Clipboard {
 public:
  void setText(const std::string&) override {}
};

}  // namespace orvanta::sample
