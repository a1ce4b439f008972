/*
 * Pins the values and lookups of the domain types: the currency catalogue and its display order,
 * Rate, and the snapshot built from a table of rates. A RateTable goes into a RatesSnapshot, which
 * gives one figure per code, taken from the rate's mid, either through bsPerUnitOf() or as a
 * RateMap. BS is built in at 1. A code with no usable rate reads as 0 there, whereas currencyOf()
 * throws on a code it doesn't know.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/entities/currency.h"
#include "domain/entities/rate.h"
#include "domain/entities/rates_snapshot.h"

namespace orvanta {
namespace {

TEST(CurrencyCatalogue, EveryListedCodeLooksUpItsOwnEntry) {
  // With the sizes equal and the DisplayOrder test ruling out repeats, looking up each listed code
  // covers the whole catalogue.
  EXPECT_EQ(currencyCatalogue.size(), displayOrder.size()) << "a currency the panel never lists";
  for (const std::string_view code : displayOrder) {
    SCOPED_TRACE(code);
    const Currency& currency = currencyOf(code);
    EXPECT_EQ(currency.code, code);
    EXPECT_EQ(&currency, &currencyCatalogue.find(code)->second) << "the catalogue's own entry, not a copy";
  }
}

TEST(CurrencyCatalogue, CodesAreExactAndClosed) {
  EXPECT_THROW(currencyOf("bs"), std::out_of_range);
  EXPECT_THROW(currencyOf("USD"), std::out_of_range);
  EXPECT_THROW(currencyOf(""), std::out_of_range);
  EXPECT_EQ(currencyCatalogue.count("Bs"), 0u);
}

TEST(DisplayOrder, ListsEveryCurrencyOnceWithMonitorAfterBcv) {
  const std::vector<std::string_view> order(displayOrder.begin(), displayOrder.end());
  EXPECT_EQ(order, (std::vector<std::string_view>{"BS", "BCV", "MON", "EUR", "USDT", "ETH"}));
  for (std::string_view code : order) EXPECT_EQ(currencyCatalogue.count(code), 1u) << code;
}

// USDT has three different figures, so a test that reads 39 knows it got the mid and not the ask
// of 40 or the bid of 38.
RatesSnapshot bcvAndUsdt() {
  RateTable table;
  table.set("BCV", Rate{36.5, 36.5, 36.5});
  table.set("USDT", Rate{40, 38, 39});
  return RatesSnapshot(table);
}

TEST(RatesSnapshot, EmptySnapshotKnowsOnlyBolivares) {
  const RatesSnapshot empty;
  EXPECT_EQ(empty.bsPerUnitOf("BS"), 1.0);
  EXPECT_EQ(empty.bsPerUnitOf("BCV"), 0.0);
  EXPECT_EQ(empty.bsPerUnitOf("ETH"), 0.0);
  // Missing currencies are left out of the map, although asking for one by its code gives 0.
  EXPECT_EQ(empty.asRateMap().entries(), (std::vector<RateMap::Entry>{{"BS", 1.0}}));
}

TEST(RatesSnapshot, ReadsMidOfPresentRates) {
  const RatesSnapshot snapshot = bcvAndUsdt();
  EXPECT_EQ(snapshot.bsPerUnitOf("USDT"), 39.0);
  EXPECT_EQ(snapshot.bsPerUnitOf("BCV"), 36.5);
  EXPECT_EQ(snapshot.bsPerUnitOf("BS"), 1.0);
  EXPECT_EQ(snapshot.bsPerUnitOf("EUR"), 0.0);
  EXPECT_EQ(snapshot.asRateMap().entries(),
            (std::vector<RateMap::Entry>{{"BS", 1.0}, {"BCV", 36.5}, {"USDT", 39.0}}));
}

TEST(RatesSnapshot, CodesAreComparedExactly) {
  const RatesSnapshot snapshot = bcvAndUsdt();
  // This gives 0 even though "BS" is built in at 1, as case is not folded.
  EXPECT_EQ(snapshot.bsPerUnitOf("bs"), 0.0);
  EXPECT_EQ(snapshot.bsPerUnitOf("usdt"), 0.0);
  EXPECT_EQ(snapshot.bsPerUnitOf("XYZ"), 0.0);
  EXPECT_EQ(snapshot.bsPerUnitOf(""), 0.0);
}

// A rate that is no rate (zero, negative, infinite, not a number) is read
// as zero wherever a figure is taken from the snapshot, so that nothing
// converts through it.
TEST(RatesSnapshot, AnUnknownRateReadsAsZeroButStaysInTheMap) {
  for (const double mid : {0.0, -36.5, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(mid);
    RateTable table;
    table.set("ETH", Rate{mid, mid, mid});
    const RatesSnapshot snapshot(table);
    EXPECT_EQ(snapshot.bsPerUnitOf("ETH"), 0.0);
    const RateMap map = snapshot.asRateMap();
    ASSERT_TRUE(map.contains("ETH"));
    EXPECT_EQ(*map.find("ETH"), 0.0);
    // The two are BS and ETH: a rate with no usable mid keeps its entry, at 0, where a currency
    // that was never set has none.
    EXPECT_EQ(map.size(), 2u);
  }
}

TEST(RatesSnapshot, MapKeepsInsertionOrderNotCatalogueOrder) {
  RateTable table;
  table.set("EUR", Rate{41, 41, 41});
  table.set("BCV", Rate{36, 36, 36});
  table.set("MON", Rate{45, 45, 45});
  table.set("EUR", Rate{42, 42, 42});  // replaced in place
  // Setting EUR again changes its figure from 41 to 42 but not its place ahead of BCV. The display
  // order would put BCV and MON before it.
  EXPECT_EQ(RatesSnapshot(table).asRateMap().entries(),
            (std::vector<RateMap::Entry>{{"BS", 1.0}, {"EUR", 42.0}, {"BCV", 36.0}, {"MON", 45.0}}));
}

TEST(RatesSnapshot, EachRateMapIsIndependent) {
  const RatesSnapshot snapshot = bcvAndUsdt();
  RateMap first = snapshot.asRateMap();
  const RateMap second = snapshot.asRateMap();
  EXPECT_EQ(first, second);
  // Changing this map must reach neither second nor the snapshot.
  first.set("BCV", 99.0);
  first.set("ETH", 1.0);
  EXPECT_EQ(*second.find("BCV"), 36.5);
  EXPECT_FALSE(second.contains("ETH"));
  EXPECT_EQ(snapshot.bsPerUnitOf("BCV"), 36.5);
  EXPECT_EQ(snapshot.asRateMap(), second);
}

TEST(Rate, OnlyAPositiveFiniteMidIsAKnownRate) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The rows sit at the edges of the rule. There is no lower limit above zero, so 1e-9 counts;
  // -0.0 compares equal to 0, and NaN fails every ordering comparison.
  const struct {
    double mid;
    bool known;
  } rows[] = {{36.5, true}, {1e-9, true}, {std::numeric_limits<double>::max(), true}, {0, false}, {-0.0, false},
              {-36.5, false}, {std::numeric_limits<double>::quiet_NaN(), false}, {inf, false}, {-inf, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mid);
    // The outer parentheses are needed, since the macro would split its arguments at the commas
    // inside the braces.
    EXPECT_EQ((Rate{row.mid, row.mid, row.mid}.isKnown()), row.known);
  }
}

// The same figures received at another time are another rate: a kept rate
// is not taken for a fresh one.
TEST(Rate, TimesArePartOfTheValue) {
  using namespace std::chrono;
  const Rate::Time at = sys_days{2026y / December / 15} + 4h;
  const Rate base{36.5, 36.5, 36.5, at, RateTimeKind::valueDate, at + 12h};
  EXPECT_EQ(base, (Rate{36.5, 36.5, 36.5, at, RateTimeKind::valueDate, at + 12h}));
  // Each EXPECT_NE changes one field: the time by a nanosecond, then the kind, then the time of
  // receipt.
  EXPECT_NE(base, (Rate{36.5, 36.5, 36.5, at + 1ns, RateTimeKind::valueDate, at + 12h}));
  EXPECT_NE(base, (Rate{36.5, 36.5, 36.5, at, RateTimeKind::sourceUpdate, at + 12h}));
  EXPECT_NE(base, (Rate{36.5, 36.5, 36.5, at, RateTimeKind::valueDate, at}));
  // Made from figures alone: nobody knows when, and it says so.
  const Rate bare{36.5, 36.5, 36.5};
  EXPECT_EQ(bare.timeKind, RateTimeKind::received);
  EXPECT_EQ(bare.time, Rate::Time{});
  EXPECT_EQ(bare.receivedAt, Rate::Time{});
}

}  // namespace
}  // namespace orvanta
