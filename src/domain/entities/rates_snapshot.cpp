/*
 * Reads a rate table as bolívares per unit, with 0 for what cannot be converted.
 */
#include "domain/entities/rates_snapshot.h"

#include "domain/entities/currency.h"

namespace orvanta {

RatesSnapshot::RatesSnapshot(RateTable rates) : _rates(std::move(rates)) {}

double RatesSnapshot::bsPerUnitOf(std::string_view code) const {
  if (code == bolivarCode) return 1.0;
  const Rate* rate = _rates.find(code);
  return rate && rate->isKnown() ? rate->mid : 0.0;
}

RateMap RatesSnapshot::asRateMap() const {
  RateMap map;
  map.reserve(_rates.size() + 1);
  map.set(bolivarCode, 1.0);
  // An unknown rate stays in the map as 0 rather than being dropped, so its code is still found.
  for (const auto& [code, rate] : _rates.entries()) map.set(code, rate.isKnown() ? rate.mid : 0.0);
  return map;
}

}  // namespace orvanta
