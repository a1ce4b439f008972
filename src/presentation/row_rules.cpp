/*
 * Turns the calculator's state, the rates and their history into the rows the panel draws. Without
 * a result, conversionList makes a list of prices in bolívares; with one, it converts the result
 * into every currency but the base. The helpers above it word each row's date, subtitle and value,
 * all against the one RowClock passed in, so the same input gives the same list. spokenRow then
 * joins a finished row into one sentence.
 */
#include "presentation/row_rules.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/conversion/convert.h"
#include "core/format/number_formatters.h"
#include "core/history/rate_history.h"
#include "domain/entities/currency.h"
#include "domain/entities/rate_ages.h"

namespace orvanta {

namespace {

std::string kindLabel(CurrencyKind kind) {
  switch (kind) {
    case CurrencyKind::base: return "Bolívares";
    case CurrencyKind::official: return "Tasa oficial";
    case CurrencyKind::crypto: return "Binance P2P";
    case CurrencyKind::paralelo: return "Paralelo";
  }
  return {};
}

using Seconds = std::chrono::sys_seconds;
using Days = std::chrono::sys_days;

// When a row's rate is from, as its subtitle says it.
struct RateWhen {
  std::string shortForm;  // dd/MM, or HH:mm on the user's today
  std::string date;       // dd/MM
  bool outdated = false;
};


// Subtracting the local midnight leaves the time of day; seconds are dropped, so 13:05:40 reads
// "13:05".
std::string hourMinute(Seconds local) {
  const std::chrono::hh_mm_ss time{local - std::chrono::floor<std::chrono::days>(local)};
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()));
  return text;
}

// The user's local wall-clock time at `instant`, as a time point whose days
// are the local calendar's.
Seconds localTime(const RowClock& clock, Rate::Time instant) {
  // The offset is added to the instant itself, so that flooring to days gives the local date: at
  // four hours behind UTC, 02:30 on the 5th becomes 22:30 on the 4th. Without utcOffsetAt, UTC
  // stands in for local time.
  const Seconds utc = std::chrono::floor<std::chrono::seconds>(instant);
  return clock.utcOffsetAt ? utc + clock.utcOffsetAt(instant) : utc;
}

// Nothing for a rate whose time was never set, so that the epoch is not shown as a date.
std::optional<RateWhen> whenOf(const Rate& rate, const RowClock& clock) {
  if (rate.time == Rate::Time{}) return std::nullopt;
  const Days today = std::chrono::floor<std::chrono::days>(localTime(clock, clock.now));
  RateWhen when;
  // A value date names a calendar day in Caracas, so the user's zone must not shift it, and it
  // never shows an hour.
  if (rate.timeKind == RateTimeKind::valueDate) {
    when.date = dayMonth(caracasDayOf(rate.time));
    when.shortForm = when.date;
  } else {
    const Seconds local = localTime(clock, believedTimeOf(rate));
    const Days day = std::chrono::floor<std::chrono::days>(local);
    when.date = dayMonth(day);
    when.shortForm = day == today ? hourMinute(local) : when.date;
  }
  when.outdated = isOutdated(rate, clock.now, today);
  return when;
}

// In the rates view a known next official rate takes the place of both the unit and the date. In a
// conversion the date appears only when the rate is outdated.
std::string subtitleOf(const Currency& currency, bool ratesView, const std::optional<RateWhen>& when,
                       const std::optional<NextOfficialRate>& next) {
  std::string label = kindLabel(currency.kind);
  if (ratesView && next) {
    label += " · " + nextOfficialText(*next);
  } else if (ratesView) {
    label += " · por 1 " + currency.symbol;
    if (when) label += " · " + when->shortForm;
  } else if (when && when->outdated) {
    label += " · " + when->date;
  }
  return label;
}

template <class V>
std::optional<V> entryOf(const CodeMap<V>& map, std::string_view code) {
  const V* found = map.find(code);
  return found ? std::optional<V>(*found) : std::nullopt;
}

// Loading matters only to a row without an amount; a kept rate shows its number while the fetch is
// still out.
std::string valueText(bool loading, std::optional<double> amount, bool ratesView) {
  if (!amount) return loading ? "···" : "—";
  if (ratesView) return NumberFormatters::nf(*amount) + " Bs";
  return NumberFormatters::nf(*amount);
}

}  // namespace

// Empty parts are skipped along with their comma: a row without a change ends at its subtitle.
std::string spokenRow(const RowModel& row) {
  std::string said;
  for (const std::string* part : {&row.title, &row.value, &row.subtitle, &row.spokenChange}) {
    if (part->empty()) continue;
    if (!said.empty()) said += ", ";
    said += *part;
  }
  return said;
}

ConversionList conversionList(const CalcState& calc, const RatesValue& rates, const HistoryLookup& history,
                              const RowClock& clock) {
  const bool ratesView = !calc.result;
  const bool loading = rates.isLoading();
  const RatesSnapshot* snapshot = rates.value();
  std::optional<RateMap> rateMap;
  // Made only for a conversion with a snapshot, the one case that dereferences it below.
  if (snapshot && !ratesView) rateMap = snapshot->asRateMap();
  // convert and bsPerUnitOf read a missing rate as 0, hence the test for
  // zero: such a row gets no amount rather than a price of nothing.
  const auto hasRate = [snapshot](std::string_view code) { return snapshot->bsPerUnitOf(code) != 0.0; };

  ConversionList list;
  list.header = ratesView ? "TASAS DE HOY" : "EQUIVALE A";
  for (const auto code : displayOrder) {
    if (code == calc.baseCode) continue;
    const Currency& currency = currencyOf(code);
    RowModel row;
    row.code = std::string(code);
    row.badge = code == bolivarCode ? std::string("Bs") : currency.symbol;
    // The first row listed, which is not always the first in displayOrder, since the base currency
    // is skipped.
    row.emphasised = list.rows.empty();
    row.title = currency.name;
    // The snapshot is tested first because hasRate dereferences it; later calls rely on rated for
    // the same reason.
    const bool rated = snapshot && hasRate(code);
    // Stays null for the bolívar, which therefore gets no date, next rate or change.
    const Rate* rate = rated && code != bolivarCode ? snapshot->rates().find(code) : nullptr;
    std::optional<RateWhen> when;
    if (rate) when = whenOf(*rate, clock);
    row.outdated = when && when->outdated;
    std::optional<NextOfficialRate> next;
    if (rate && ratesView && currency.kind == CurrencyKind::official && !row.outdated) {
      next = nextOfficialRate(*rate, entryOf(history.newestAhead, code), clock.now);
      if (next) {
        const Rate::Time nextBegins = caracasMidnightOf(next->valueDate);
        // Keeps the earliest start among the rows: with next rates beginning on the 6th and the
        // 7th, redrawAt is Caracas midnight of the 6th.
        if (!list.redrawAt || nextBegins < *list.redrawAt) list.redrawAt = nextBegins;
      }
    }
    row.subtitle = subtitleOf(currency, ratesView, when, next);
    if (rate && ratesView) {
      if (const auto change = rateChange(*rate, entryOf(history.earlier, code))) {
        row.change = changeText(*change);
        // The offset in force at the earlier rate's time, which may differ from today's where the
        // zone changes its clocks.
        const auto offset = clock.utcOffsetAt ? clock.utcOffsetAt(change->earlier.time) : std::chrono::seconds{0};
        row.spokenChange = spokenChange(*change, offset);
      }
    }
    if (rated) {
      if (ratesView) {
        row.amount = snapshot->bsPerUnitOf(code);
      } else if (hasRate(calc.baseCode)) {
        // Needs both rates: if the base currency's is missing, the amount stays empty and the row
        // shows a placeholder instead of zero.
        row.amount = convert(calc.baseCode, *rateMap, code, *calc.result);
      }
    }
    row.value = valueText(loading, row.amount, ratesView);
    list.rows.push_back(std::move(row));
  }
  return list;
}

}  // namespace orvanta
