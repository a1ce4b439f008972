#include "domain/entities/rates_snapshot.h"

#include <algorithm>

namespace orvanta {

namespace {

template <class Entries>
auto findIn(Entries& entries, std::string_view code) {
  return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == code; });
}

}  // namespace

void RateMap::set(std::string_view code, double bsPerUnit) {
  if (auto it = findIn(_entries, code); it != _entries.end()) {
    it->second = bsPerUnit;
  } else {
    _entries.emplace_back(std::string(code), bsPerUnit);
  }
}

const double* RateMap::find(std::string_view code) const {
  auto it = findIn(_entries, code);
  return it == _entries.end() ? nullptr : &it->second;
}

void RateTable::set(std::string_view code, const Rate& rate) {
  if (auto it = findIn(_entries, code); it != _entries.end()) {
    it->second = rate;
  } else {
    _entries.emplace_back(std::string(code), rate);
  }
}

const Rate* RateTable::find(std::string_view code) const {
  auto it = findIn(_entries, code);
  return it == _entries.end() ? nullptr : &it->second;
}

RatesSnapshot::RatesSnapshot(RateTable rates) : _rates(std::move(rates)) {}

double RatesSnapshot::bsPerUnitOf(std::string_view code) const {
  if (code == "BS") return 1.0;
  const Rate* rate = _rates.find(code);
  return rate ? rate->mid : 0.0;
}

RateMap RatesSnapshot::asRateMap() const {
  RateMap map;
  map.reserve(_rates.size() + 1);
  map.set("BS", 1.0);
  for (const auto& [code, rate] : _rates.entries()) map.set(code, rate.mid);
  return map;
}

}  // namespace orvanta
