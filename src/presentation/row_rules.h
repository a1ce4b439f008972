#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/history/rate_history.h"
#include "domain/entities/rates_snapshot.h"
#include "platform/providers/eventual.h"
#include "presentation/providers/calc_provider.h"

namespace orvanta {

using RatesValue = Eventual<RatesSnapshot>;

// One currency row as the panel shows it. Texts are UTF-8.
struct RowModel {
  std::string code;
  std::string badge;
  // The first row of the list, whichever currency that is.
  bool emphasised = false;
  std::string title;
  std::string subtitle;
  // The row's rate is no longer current (see conversionList): its
  // subtitle, which then carries the rate's date, is drawn in the accent
  // colour.
  bool outdated = false;
  std::string value;
  // What the row copies, and so present exactly when it offers a copy. It
  // may not be finite: the value then reads "—" and the row still copies.
  std::optional<double> amount;
  // In the rates view, how much the rate moved since its earlier value
  // ("▲ 0,60 %"), and the same as a screen reader says it ("sube 0,60 %
  // desde el 16/12"); empty where nothing is known of a move, or nothing
  // moved.
  std::string change;
  std::string spokenChange;

  bool copyable() const { return amount.has_value(); }
};

// What a screen reader says of a row, as its name: its title, value,
// subtitle and change, in that order, leaving out those that say nothing.
std::string spokenRow(const RowModel& row);

// The currency list under the result: the line that names what it shows,
// and its rows top to bottom.
struct ConversionList {
  std::string header;
  std::vector<RowModel> rows;
  // The first moment at which the rows change by the clock alone while
  // nothing else does: the start of the value date an official row names
  // as its next rate, after which it names it no more. A panel left on
  // screen draws again then.
  std::optional<Rate::Time> redrawAt;
};

// The moment the rows are worked out for, and the user's time zone: the
// rows read no clock and no zone of their own, so that any moment in any
// zone can be put to them.
struct RowClock {
  Rate::Time now{};
  // How far the user's local time is ahead of UTC at an instant (negative
  // west of Greenwich); asked per instant, as a summer time may begin or
  // end between a rate's time and now.
  std::function<std::chrono::seconds(Rate::Time)> utcOffsetAt;
};

// Every currency but the base, in display order, for the calculator state
// (its result and base) and the rates as they stand. Without a result the
// rows show the rates, in bolívares per unit; with one, the result in each
// currency. A row whose own rate, or in the equivalents the base's rate, is
// missing or zero has no amount: "···" while the rates are still loading,
// "—" once they are not (its source failed, which is no price). Rates kept
// from an earlier run show while loading.
//
// A row with a rate of its own says when the rate is from. In the rates
// view its subtitle always ends in " · " and the date: a value date (the
// official rates') as dd/MM, a date in Caracas time whatever the user's
// zone; any other time as the local HH:mm when it falls on the user's
// today, else as the local dd/MM. In the equivalents view the subtitle
// gains " · " and the dd/MM only once the rate is no longer current, and
// is marked outdated then in either view: a value date more than 4 days
// before the user's today, any other time more than 24 hours before now
// (isOutdated, rate_ages.h).
// A source's time more than 5 minutes after the rate was received is taken
// for a wrong clock: the receipt is shown and aged instead (a value date
// ahead is the bank's rate for the next working day, and stays;
// believedTimeOf). A rate
// whose time nobody knows (the clock's epoch) shows no date and counts as
// current: there is nothing to say of it. The bolívar's row is
// never dated.
//
// What the history says (`history`) shows in the rates view alone. A row
// with an amount shows the change from the earlier value the history holds
// for its rate (rateChange), spoken with the date of that value in the
// user's zone. An official row whose rate is current names the next value
// date and its amount, when the history holds one ahead of today in
// Caracas (nextOfficialRate): its subtitle becomes the kind and that rate,
// "Tasa oficial · lun 21/12: 784,66", while its amount stays today's rate,
// until the day of the next rate begins (redrawAt). A row whose rate is no
// longer current keeps its date instead, which says more of the amount
// shown.
ConversionList conversionList(const CalcState& calc, const RatesValue& rates, const HistoryLookup& history,
                              const RowClock& clock);

}  // namespace orvanta
