#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/entities/rate.h"

namespace orvanta {

// Currency code to a value, in insertion order; setting an existing code
// replaces its value and keeps its place. A small vector: it never holds
// more than six entries, where a linear scan beats any hashing.
template <class V>
class CodeMap {
 public:
  using Entry = std::pair<std::string, V>;

  void set(std::string_view code, const V& value) {
    for (auto& entry : _entries) {
      if (entry.first == code) {
        entry.second = value;
        return;
      }
    }
    _entries.emplace_back(std::string(code), value);
  }
  const V* find(std::string_view code) const {
    for (const auto& entry : _entries) {
      if (entry.first == code) return &entry.second;
    }
    return nullptr;
  }
  bool contains(std::string_view code) const { return find(code) != nullptr; }
  void reserve(std::size_t count) { _entries.reserve(count); }
  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  const std::vector<Entry>& entries() const { return _entries; }

  friend bool operator==(const CodeMap&, const CodeMap&) = default;

 private:
  std::vector<Entry> _entries;
};

// Code to bolívares per unit, "BS" mapped to 1 (see asRateMap).
using RateMap = CodeMap<double>;
// Code to the source's Rate.
using RateTable = CodeMap<Rate>;

// The rates fetched at one time. Immutable once built; never holds "BS".
class RatesSnapshot {
 public:
  RatesSnapshot() = default;
  explicit RatesSnapshot(RateTable rates);

  const RateTable& rates() const { return _rates; }

  // 1 for "BS", the rate's mid when it is a known rate (Rate::isKnown), 0
  // otherwise: nothing converts through a rate that is no rate.
  double bsPerUnitOf(std::string_view code) const;
  // A fresh map: "BS" → 1, then every rate in the table's order, its mid
  // or 0 as bsPerUnitOf reads it.
  RateMap asRateMap() const;

  friend bool operator==(const RatesSnapshot&, const RatesSnapshot&) = default;

 private:
  RateTable _rates;
};

}  // namespace orvanta
