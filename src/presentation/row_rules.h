#pragma once

#include <optional>
#include <string>
#include <vector>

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
  std::string value;
  // What the row copies, and so present exactly when it offers a copy. It
  // may not be finite: the value then reads "—" and the row still copies.
  std::optional<double> amount;

  bool copyable() const { return amount.has_value(); }
};

// The currency list under the result: the line that names what it shows,
// and its rows top to bottom.
struct ConversionList {
  std::string header;
  std::vector<RowModel> rows;
};

// Every currency but the base, in display order, for the calculator state
// (its result and base) and the rates as they stand. Without a result the
// rows show the rates, in bolívares per unit; with one, the result in each
// currency. A row whose own rate, or in the equivalents the base's rate, is
// missing or zero has no amount: "···" while the rates are still loading,
// "—" once they are not (its source failed, which is no price). Rates kept
// from an earlier run show while loading.
ConversionList conversionList(const CalcState& calc, const RatesValue& rates);

}  // namespace orvanta
