#include "core/conversion/convert.h"

#include <limits>

#include "domain/entities/currency.h"

namespace orvanta {

namespace {

// The rate of `code` when it is one: positive and finite. Anything else
// (missing, zero, infinite, not a number) is no rate and reads as 0.
double usableRate(const RateMap& rates, std::string_view code) {
  const double* rate = rates.find(code);
  return rate && *rate > 0 && *rate <= std::numeric_limits<double>::max() ? *rate : 0.0;
}

}  // namespace

double convert(std::string_view from, const RateMap& rates, std::string_view to, double amount) {
  if (from == to) return amount;

  double bolivares = amount;
  // A missing rate multiplies by zero rather than returning a literal 0, so
  // a negative amount keeps its sign as -0.
  if (from != bolivarCode) bolivares = amount * usableRate(rates, from);
  if (to == bolivarCode) return bolivares;

  const double rate = usableRate(rates, to);
  if (rate == 0.0) return 0.0;
  return bolivares / rate;
}

}  // namespace orvanta
