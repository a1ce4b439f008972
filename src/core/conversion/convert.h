#pragma once

#include <string_view>

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// Converts an amount between two currencies through bolívares. A source
// rate that is missing or no rate (zero or less, infinite, not a number)
// counts as 0; such a target rate gives 0.
double convert(std::string_view from, const RateMap& rates, std::string_view to, double amount);

}  // namespace orvanta
