#include "core/conversion/convert.h"

#include "domain/entities/currency.h"

namespace orvanta {

double convert(std::string_view from, const RateMap& rates, std::string_view to, double amount) {
  if (from == to) return amount;

  double bolivares = amount;
  if (from != bolivarCode) {
    const double* rate = rates.find(from);
    // A missing rate multiplies by zero rather than returning a literal 0, so
    // a negative amount keeps its sign as -0.
    bolivares = amount * (rate ? *rate : 0.0);
  }
  if (to == bolivarCode) return bolivares;

  const double* rate = rates.find(to);
  if (rate == nullptr || *rate == 0.0) return 0.0;
  return bolivares / *rate;
}

}  // namespace orvanta
