/*
 * Checks that convert takes an amount from one currency to another through bolívares: amount times
 * the source's rate, divided by the target's. A table covers ordinary conversions, rates that are
 * absent, zero or not finite, and the sign of zero results. Two further tests fix that the
 * bolívar's own rate is never looked up and that the product is rounded before the division.
 */
#include "core/conversion/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvanta {
namespace {

// A rate is the number of bolívares for one unit. EUR, MON and USDC carry zero, infinity and NaN,
// the values that count as no rate, while ETH is left out so that the table can use it as an
// unknown code.
RateMap sampleRates() {
  RateMap rates;
  rates.set("BS", 1.0);
  rates.set("BCV", 40.0);
  rates.set("USDT", 36.5);
  rates.set("EUR", 0.0);
  rates.set("MON", INFINITY);
  rates.set("USDC", NAN);
  return rates;
}

struct Case {
  const char* name;
  const char* from;
  const char* to;
  double amount;
  double expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertTable : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertTable, GivesExpectedAmount) {
  const Case& c = GetParam();
  const double result = convert(c.from, sampleRates(), c.to, c.amount);
  EXPECT_EQ(result, c.expected);
  // The comparison above takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
  EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << "sign of " << result;
}

// CrossRate is 10 * 36.5 = 365 bolívares, and 365 / 40 = 9.125. A source without a rate acts as a
// factor of zero, so -5 gives -0.0, whereas a target without a rate gives plain 0.0 even for a
// negative amount. Equal codes return the amount unchanged, with or without a rate.
INSTANTIATE_TEST_SUITE_P(
    ThroughBolivares, ConvertTable,
    ::testing::Values(Case{"CrossRate", "USDT", "BCV", 10, 9.125}, Case{"FromBolivares", "BS", "BCV", 100, 2.5},
                      Case{"ToBolivares", "BCV", "BS", 2, 80}, Case{"NegativeAmount", "BCV", "USDT", -73, -80},
                      Case{"SourceWithoutRate", "ETH", "BCV", 1, 0}, Case{"TargetWithoutRate", "BCV", "ETH", 1, 0},
                      Case{"TargetRateZero", "BCV", "EUR", 1, 0}, Case{"SourceRateZero", "EUR", "BCV", 5, 0},
                      Case{"SameCodeWithoutRate", "ETH", "ETH", 3, 3}, Case{"SameBolivares", "BS", "BS", 7, 7},
                      Case{"SameCodeKeepsNegativeZero", "BCV", "BCV", -0.0, -0.0},
                      Case{"MissingSourceKeepsSignToBolivares", "ETH", "BS", -5, -0.0},
                      Case{"MissingSourceKeepsSignToRatedTarget", "ETH", "BCV", -5, -0.0},
                      Case{"MissingTargetGivesPlainZero", "BCV", "ETH", -1, 0.0},
                      Case{"CodesAreCaseSensitive", "bcv", "BS", 2, 0},
                      Case{"NonFiniteAmountPassesThrough", "BS", "BCV", INFINITY, INFINITY},
                      // A rate that is not finite is no rate, like zero.
                      Case{"TargetRateInfinite", "BCV", "MON", 1, 0}, Case{"SourceRateInfinite", "MON", "BCV", 5, 0},
                      Case{"SourceRateInfiniteToBolivares", "MON", "BS", 5, 0},
                      Case{"TargetRateNaN", "BCV", "USDC", 1, 0}, Case{"SourceRateNaN", "USDC", "BS", 5, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Convert, BolivaresAreThePivotWithoutLookingUpTheirRate) {
  RateMap rates;
  rates.set("BS", 2.0);  // never consulted: a bolívar is one bolívar
  rates.set("BCV", 40.0);
  // 2 * 40 = 80. Dividing by the map's entry for BS would give 40 instead.
  EXPECT_EQ(convert("BCV", rates, "BS", 2), 80);
  EXPECT_EQ(convert("BS", rates, "BCV", 80), 2);
  // Even an empty map will do when both codes are the same.
  EXPECT_EQ(convert("BS", RateMap{}, "BS", 7), 7);
  EXPECT_EQ(convert("BCV", RateMap{}, "BCV", 7), 7);
}

TEST(Convert, MultipliesIntoBolivaresThenDivides) {
  // Through bolívares, each step rounded: 0.1 * 36.5 / 40 is 0.09125000000000001,
  // whereas a precomputed cross rate 0.1 * (36.5 / 40) would give 0.09125.
  EXPECT_EQ(convert("USDT", sampleRates(), "BCV", 0.1), 0.09125000000000001);
  // The rounded product by itself, the value that the conversion above goes on to divide by 40.
  EXPECT_EQ(convert("USDT", sampleRates(), "BS", 0.1), 3.6500000000000004);
}

}  // namespace
}  // namespace orvanta
