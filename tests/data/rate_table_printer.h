#pragma once

// Lets GoogleTest show a RateTable that differs from the one expected.

#include <ostream>

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

inline void PrintTo(const RateTable& table, std::ostream* os) {
  *os << "{";
  for (const auto& [code, rate] : table.entries()) *os << " " << code << ": " << rate.ask << "/" << rate.bid << "/" << rate.mid;
  *os << " }";
}

}  // namespace orvanta
