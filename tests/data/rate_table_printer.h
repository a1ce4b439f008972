#pragma once

// Lets GoogleTest show a RateTable that differs from the one expected.

#include <ostream>

#include "data/repositories/time_reading.h"

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

inline void PrintTo(const RateTable& table, std::ostream* os) {
  *os << "{";
  constexpr const char* kinds[] = {"received", "sourceUpdate", "valueDate"};
  for (const auto& [code, rate] : table.entries()) {
    *os << " " << code << ": " << rate.ask << "/" << rate.bid << "/" << rate.mid << " at " << writeIsoTime(rate.time)
        << " (" << kinds[int(rate.timeKind)] << "), received " << writeIsoTime(rate.receivedAt) << ";";
  }
  *os << " }";
}

}  // namespace orvanta
