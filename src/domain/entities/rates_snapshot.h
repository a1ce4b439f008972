#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/entities/rate.h"

namespace orvanta {

// Currency code to bolívares per unit, with "BS" always mapped to 1.
// A small insertion-ordered map: it never holds more than six entries,
// where a linear scan beats any hashing.
class RateMap {
 public:
  using Entry = std::pair<std::string, double>;

  void set(std::string_view code, double bsPerUnit);
  const double* find(std::string_view code) const;
  bool contains(std::string_view code) const { return find(code) != nullptr; }
  void reserve(std::size_t count) { _entries.reserve(count); }
  std::size_t size() const { return _entries.size(); }
  const std::vector<Entry>& entries() const { return _entries; }

  friend bool operator==(const RateMap&, const RateMap&) = default;

 private:
  std::vector<Entry> _entries;
};

// Code to Rate in insertion order; setting an existing code replaces its
// rate and keeps its place.
class RateTable {
 public:
  using Entry = std::pair<std::string, Rate>;

  void set(std::string_view code, const Rate& rate);
  const Rate* find(std::string_view code) const;
  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  const std::vector<Entry>& entries() const { return _entries; }

  friend bool operator==(const RateTable&, const RateTable&) = default;

 private:
  std::vector<Entry> _entries;
};

// The rates fetched at one time. Immutable once built; never holds "BS".
class RatesSnapshot {
 public:
  RatesSnapshot() = default;
  explicit RatesSnapshot(RateTable rates);

  const RateTable& rates() const { return _rates; }

  // 1 for "BS", the rate's mid when present, 0 otherwise.
  double bsPerUnitOf(std::string_view code) const;
  // A fresh map: "BS" → 1, then every rate's mid in the table's order.
  RateMap asRateMap() const;

  friend bool operator==(const RatesSnapshot&, const RatesSnapshot&) = default;

 private:
  RateTable _rates;
};

}  // namespace orvanta
