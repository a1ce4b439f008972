#pragma once

// The rates the tests start from, round so that every figure a test
// expects can be checked by hand: 36,50 Bs the official dollar, 40 the
// euro, 50 the parallel dollar, 40 USDT (40,20 asked, 39,80 bid) and
// 100.000 ETH. As a table here, without times; as the four sources serve
// them in rate_sources.h.

#include <string>

#include "domain/entities/rates_snapshot.h"

namespace orvanta::testing {

// In display order, numbers alone: no time, no receipt.
inline RateTable fixtureRates() {
  RateTable table;
  table.set("BCV", Rate{36.5, 36.5, 36.5});
  table.set("MON", Rate{50, 50, 50});
  table.set("EUR", Rate{40, 40, 40});
  table.set("USDT", Rate{40.2, 39.8, 40});
  table.set("ETH", Rate{100000, 100000, 100000});
  return table;
}

// The fixture's rates, but for `dropped`, left out, and `spoilt`, whose
// rate is `spoiltTo` (zero: no rate).
inline RatesSnapshot fixtureSnapshot(const std::string& dropped = "", const std::string& spoilt = "",
                                     double spoiltTo = 0) {
  RateTable table;
  const RateTable fixture = fixtureRates();
  for (const auto& [code, rate] : fixture.entries()) {
    if (code == dropped) continue;
    table.set(code, code == spoilt ? Rate{spoiltTo, spoiltTo, spoiltTo} : rate);
  }
  return RatesSnapshot(table);
}

}  // namespace orvanta::testing
