#include "presentation/row_rules.h"

#include <gtest/gtest.h>

#include "fixture_rates.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta {
namespace {

using testing::fixtureSnapshot;

const RatesValue kLoading = RatesValue::loading();
// Loading again after a failure, with a retry pending.
const RatesValue kRetrying = RatesValue::loading(std::make_exception_ptr(std::runtime_error("timed out")));
const RatesValue kFailed = RatesValue::failed(std::make_exception_ptr(std::runtime_error("unavailable")));
const RatesValue kSnapshot = RatesValue::ready(fixtureSnapshot());
// The first fetch still out, with rates kept from an earlier run: all but
// MON's.
const RatesValue kKeptWhileLoading = RatesValue::loadingWith(fixtureSnapshot("MON"));

// Rates made of numbers alone carry no time, so any clock will do for the
// tests of amounts and texts; those of dates bring their own.
const RowClock kAnyClock{Rate::Clock::now(), [](Rate::Time) { return std::chrono::seconds(0); }};

ConversionList conversionList(const CalcState& calc, const RatesValue& rates) {
  return orvanta::conversionList(calc, rates, kAnyClock);
}

CalcState calc(const std::string& base, std::optional<double> result = std::nullopt) {
  return CalcState{.expression = "", .result = result, .baseCode = base};
}

std::vector<std::string> codesOf(const ConversionList& list) {
  std::vector<std::string> codes;
  for (const auto& row : list.rows) codes.push_back(row.code);
  return codes;
}

const std::string kDots = "···";
const std::string kDash = "—";
constexpr double kInf = std::numeric_limits<double>::infinity();

// --------------------------------------------------------------------------
// What the rows show, by the rates value and the view (base USDT: the rows
// are BS, BCV, MON, EUR, ETH)

struct ViewCase {
  const char* name;
  RatesValue rates;
  std::optional<double> result;  // none: the rates view
  std::string header;
  std::vector<std::string> values;
  // What each row copies; none where it offers no copy.
  std::vector<std::optional<double>> amounts;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class RowsByRatesAndView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RowsByRatesAndView, ValuesAmountsAndHeader) {
  const auto& c = GetParam();
  const ConversionList list = conversionList(calc("USDT", c.result), c.rates);
  EXPECT_EQ(list.header, c.header);
  ASSERT_EQ(codesOf(list), (std::vector<std::string>{"BS", "BCV", "MON", "EUR", "ETH"}));
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const RowModel& row = list.rows[i];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(row.value, c.values[i]);
    EXPECT_EQ(row.copyable(), c.amounts[i].has_value());
    if (c.amounts[i] && row.amount) {
      EXPECT_DOUBLE_EQ(*row.amount, *c.amounts[i]);
    }
  }
}

const std::vector<std::optional<double>> kNoAmounts(5);

INSTANTIATE_TEST_SUITE_P(
    EachRatesValue, RowsByRatesAndView,
    ::testing::Values(
        ViewCase{"LoadingRates", kLoading, std::nullopt, "TASAS DE HOY", {kDots, kDots, kDots, kDots, kDots},
                 kNoAmounts},
        ViewCase{"LoadingEquivalents", kLoading, 100, "EQUIVALE A", {kDots, kDots, kDots, kDots, kDots}, kNoAmounts},
        ViewCase{"RetryPendingIsStillLoading", kRetrying, 100, "EQUIVALE A", {kDots, kDots, kDots, kDots, kDots},
                 kNoAmounts},
        ViewCase{"SnapshotRates",
                 kSnapshot,
                 std::nullopt,
                 "TASAS DE HOY",
                 {"1,00 Bs", "36,50 Bs", "50,00 Bs", "40,00 Bs", "100.000,00 Bs"},
                 {1.0, 36.5, 50.0, 40.0, 100000.0}},
        // 100 USDT at 40 Bs is 4.000 Bs.
        ViewCase{"SnapshotEquivalents",
                 kSnapshot,
                 100,
                 "EQUIVALE A",
                 {"4.000,00", "109,59", "80,00", "100,00", "0,0400"},
                 {4000.0, 4000.0 / 36.5, 80.0, 100.0, 0.04}},
        ViewCase{"FailedRates", kFailed, std::nullopt, "TASAS DE HOY", {kDash, kDash, kDash, kDash, kDash},
                 kNoAmounts},
        ViewCase{"FailedEquivalents", kFailed, 100, "EQUIVALE A", {kDash, kDash, kDash, kDash, kDash}, kNoAmounts},
        // A kept rate shows while the first fetch is out; a row without one
        // waits like any other.
        ViewCase{"KeptRatesWhileLoading",
                 kKeptWhileLoading,
                 std::nullopt,
                 "TASAS DE HOY",
                 {"1,00 Bs", "36,50 Bs", kDots, "40,00 Bs", "100.000,00 Bs"},
                 {1.0, 36.5, std::nullopt, 40.0, 100000.0}},
        ViewCase{"KeptEquivalentsWhileLoading",
                 kKeptWhileLoading,
                 100,
                 "EQUIVALE A",
                 {"4.000,00", "109,59", kDots, "100,00", "0,0400"},
                 {4000.0, 4000.0 / 36.5, std::nullopt, 100.0, 0.04}},
        // Too large for a double once in bolívares: the formatter's dash, yet
        // an amount all the same, which copies.
        ViewCase{"AmountBeyondDoubles", kSnapshot, 1e308, "EQUIVALE A", {kDash, kDash, kDash, kDash, kDash},
                 {kInf, kInf, kInf, kInf, kInf}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// A row whose own rate, or in the equivalents the base's rate, is missing
// or no rate (zero, infinite) has no amount: a dash and nothing to copy

struct GapCase {
  const char* name;
  std::string base;
  std::optional<double> result;
  std::string dropped;  // left out of the snapshot
  std::string spoilt;   // its rate is spoiltTo in the snapshot
  // Code and value of each row, top to bottom; a dash means no amount.
  std::vector<std::pair<std::string, std::string>> rows;
  double spoiltTo = 0;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class RowsWithAGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(RowsWithAGap, DashAndNoCopyExactlyWhereARateIsUnusable) {
  const auto& c = GetParam();
  const RatesValue rates = RatesValue::ready(fixtureSnapshot(c.dropped, c.spoilt, c.spoiltTo));
  const ConversionList list = conversionList(calc(c.base, c.result), rates);
  ASSERT_EQ(list.rows.size(), c.rows.size());
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const auto& [code, value] = c.rows[i];
    SCOPED_TRACE(code);
    EXPECT_EQ(list.rows[i].code, code);
    EXPECT_EQ(list.rows[i].value, value);
    EXPECT_EQ(list.rows[i].copyable(), value != kDash);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachGap, RowsWithAGap,
    ::testing::Values(
        GapCase{"MissingRateInRatesView", "USDT", std::nullopt, "MON", "",
                {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", kDash}, {"EUR", "40,00 Bs"}, {"ETH", "100.000,00 Bs"}}},
        GapCase{"ZeroRateInRatesView", "USDT", std::nullopt, "", "ETH",
                {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", "50,00 Bs"}, {"EUR", "40,00 Bs"}, {"ETH", kDash}}},
        GapCase{"BaseMissingInEquivalents", "USDT", 100, "USDT", "",
                {{"BS", kDash}, {"BCV", kDash}, {"MON", kDash}, {"EUR", kDash}, {"ETH", kDash}}},
        GapCase{"BaseZeroInEquivalents", "EUR", 100, "", "EUR",
                {{"BS", kDash}, {"BCV", kDash}, {"MON", kDash}, {"USDT", kDash}, {"ETH", kDash}}},
        // Only the rates view leaves the base out of the question.
        GapCase{"BaseMissingInRatesView", "USDT", std::nullopt, "USDT", "",
                {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", "50,00 Bs"}, {"EUR", "40,00 Bs"},
                 {"ETH", "100.000,00 Bs"}}},
        GapCase{"RowMissingInEquivalents", "USDT", 100, "MON", "",
                {{"BS", "4.000,00"}, {"BCV", "109,59"}, {"MON", kDash}, {"EUR", "100,00"}, {"ETH", "0,0400"}}},
        GapCase{"RowZeroInEquivalentsOfBolivares", "BS", 100, "", "BCV",
                {{"BCV", kDash}, {"MON", "2,00"}, {"EUR", "2,50"}, {"USDT", "2,50"}, {"ETH", "0,0010"}}},
        // An infinite rate is no rate, like zero: no "—" that copies in the
        // rates view, no "0,0000" for what 100 USDT are worth in it.
        GapCase{"InfiniteRateInRatesView", "USDT", std::nullopt, "", "ETH",
                {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", "50,00 Bs"}, {"EUR", "40,00 Bs"}, {"ETH", kDash}},
                kInf},
        GapCase{"InfiniteRowInEquivalents", "USDT", 100, "", "ETH",
                {{"BS", "4.000,00"}, {"BCV", "109,59"}, {"MON", "80,00"}, {"EUR", "100,00"}, {"ETH", kDash}},
                kInf},
        GapCase{"InfiniteBaseInEquivalents", "EUR", 100, "", "EUR",
                {{"BS", kDash}, {"BCV", kDash}, {"MON", kDash}, {"USDT", kDash}, {"ETH", kDash}}, kInf},
        GapCase{"NotANumberInRatesView", "USDT", std::nullopt, "", "MON",
                {{"BS", "1,00 Bs"}, {"BCV", "36,50 Bs"}, {"MON", kDash}, {"EUR", "40,00 Bs"}, {"ETH", "100.000,00 Bs"}},
                std::numeric_limits<double>::quiet_NaN()}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// The list for each base: the base left out, the first row emphasised

struct BaseCase {
  std::string base;
  std::vector<std::string> codes;
  std::string firstBadge;
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << "base " << c.base; }

class RowModelsForBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(RowModelsForBase, ListDropsTheBaseAndEmphasisesOnlyTheFirstRow) {
  const auto& c = GetParam();
  for (const RatesValue* rates : {&kLoading, &kSnapshot, &kFailed}) {
    const ConversionList list = conversionList(calc(c.base), *rates);
    EXPECT_EQ(codesOf(list), c.codes);
    for (std::size_t i = 0; i < list.rows.size(); ++i) EXPECT_EQ(list.rows[i].emphasised, i == 0) << list.rows[i].code;
    EXPECT_EQ(list.rows.front().badge, c.firstBadge);
  }
}

INSTANTIATE_TEST_SUITE_P(EachBase, RowModelsForBase,
                         ::testing::Values(BaseCase{"USDT", {"BS", "BCV", "MON", "EUR", "ETH"}, "Bs"},
                                           BaseCase{"BS", {"BCV", "MON", "EUR", "USDT", "ETH"}, "$"},
                                           BaseCase{"BCV", {"BS", "MON", "EUR", "USDT", "ETH"}, "Bs"},
                                           BaseCase{"EUR", {"BS", "BCV", "MON", "USDT", "ETH"}, "Bs"}),
                         [](const ::testing::TestParamInfo<BaseCase>& info) { return info.param.base; });

// --------------------------------------------------------------------------
// Title, subtitle and badge: the catalogue's name and symbol, the kind's
// label, and in the rates view the unit the figure is per

TEST(RowTexts, NameKindAndSymbolInEachView) {
  struct Case {
    std::string code;
    bool ratesView;
    std::string title;
    std::string subtitle;
    std::string badge;
  };
  const std::vector<Case> cases{
      {"BS", true, "Bolivares", "Bolívares · por 1 Bs", "Bs"},
      {"BS", false, "Bolivares", "Bolívares", "Bs"},
      {"BCV", true, "BCV Dolar", "Tasa oficial · por 1 $", "$"},
      {"MON", true, "Dolar Monitor", "Paralelo · por 1 $", "$"},
      {"MON", false, "Dolar Monitor", "Paralelo", "$"},
      {"EUR", true, "BCV Euro", "Tasa oficial · por 1 €", "€"},
      {"USDT", true, "USDT", "Binance P2P · por 1 ₮", "₮"},
      {"ETH", true, "Ethereum", "Binance P2P · por 1 Ξ", "Ξ"},
      {"ETH", false, "Ethereum", "Binance P2P", "Ξ"},
  };
  for (const auto& c : cases) {
    const std::optional<double> result = c.ratesView ? std::nullopt : std::optional<double>(100);
    // Nor do the rates change any of it.
    for (const RatesValue* rates : {&kLoading, &kSnapshot, &kFailed}) {
      SCOPED_TRACE(c.code + (c.ratesView ? " rates" : " equivalents"));
      const ConversionList list = conversionList(calc(c.code == "USDT" ? "BS" : "USDT", result), *rates);
      const RowModel* row = nullptr;
      for (const auto& candidate : list.rows) {
        if (candidate.code == c.code) row = &candidate;
      }
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->title, c.title);
      EXPECT_EQ(row->subtitle, c.subtitle);
      EXPECT_EQ(row->badge, c.badge);
    }
  }
}

// --------------------------------------------------------------------------
// When a rate is from: the subtitle's date or time in each view, and
// whether the rate still counts as current

using namespace std::chrono_literals;
using std::chrono::December;

// The instant of a wall-clock time in a zone `offset` ahead of UTC.
Rate::Time at(std::chrono::year_month_day day, std::chrono::minutes timeOfDay, std::chrono::hours offset) {
  return std::chrono::sys_days{day} + timeOfDay - offset;
}

constexpr auto kCaracas = -4h;

// A value date: midnight in Caracas.
Rate::Time valueDate(std::chrono::year_month_day day) {
  return at(day, 0min, kCaracas);
}

struct DateCase {
  const char* name;
  std::string code;
  Rate::Time time;
  RateTimeKind kind;
  Rate::Time now;
  std::chrono::hours userOffset;
  std::string ratesSubtitle;
  std::string equivalentsSubtitle;
  bool outdated;
  // When the program received the rate; its time when not given.
  std::optional<Rate::Time> receivedAt = std::nullopt;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class RowDates : public ::testing::TestWithParam<DateCase> {};

const RowModel& rowOf(const ConversionList& list, const std::string& code) {
  for (const auto& row : list.rows) {
    if (row.code == code) return row;
  }
  throw std::logic_error("no row " + code);
}

TEST_P(RowDates, SubtitleAndMarkInBothViews) {
  const auto& c = GetParam();
  RateTable table;
  table.set(c.code, Rate{40, 40, 40, c.time, c.kind, c.receivedAt.value_or(c.time)});
  table.set(c.code == "USDT" ? "BCV" : "USDT", Rate{40, 40, 40});
  const RatesValue rates = RatesValue::ready(RatesSnapshot(table));
  const RowClock clock{c.now, [offset = c.userOffset](Rate::Time) { return std::chrono::seconds(offset); }};
  const std::string base = c.code == "USDT" ? "BCV" : "USDT";
  for (const bool ratesView : {true, false}) {
    SCOPED_TRACE(ratesView ? "rates" : "equivalents");
    const std::optional<double> result = ratesView ? std::nullopt : std::optional<double>(100);
    const ConversionList list = orvanta::conversionList(calc(base, result), rates, clock);
    const RowModel& row = rowOf(list, c.code);
    EXPECT_EQ(row.subtitle, ratesView ? c.ratesSubtitle : c.equivalentsSubtitle);
    EXPECT_EQ(row.outdated, c.outdated);
    // Old or not, the amount is there.
    EXPECT_TRUE(row.copyable());
    // The bolívar's row says nothing of when.
    const RowModel& bolivar = rowOf(list, "BS");
    EXPECT_EQ(bolivar.subtitle, ratesView ? "Bolívares · por 1 Bs" : "Bolívares");
    EXPECT_FALSE(bolivar.outdated);
  }
}

// Unless a case says otherwise the user is in Caracas and it is 10:00 on
// Thursday 17 December.
const auto kToday = 2026y / December / 17;
const Rate::Time kMorning = at(kToday, 10h, kCaracas);

INSTANTIATE_TEST_SUITE_P(
    EachAge, RowDates,
    ::testing::Values(
        DateCase{"ValueDateToday", "BCV", valueDate(kToday), RateTimeKind::valueDate, kMorning, kCaracas,
                 "Tasa oficial · por 1 $ · 17/12", "Tasa oficial", false},
        // Published in the late afternoon, valid from the next day.
        DateCase{"ValueDateTomorrow", "EUR", valueDate(2026y / December / 18), RateTimeKind::valueDate,
                 at(kToday, 17h + 30min, kCaracas), kCaracas, "Tasa oficial · por 1 € · 18/12", "Tasa oficial",
                 false},
        DateCase{"ValueDateThreeDaysOld", "BCV", valueDate(2026y / December / 14), RateTimeKind::valueDate, kMorning,
                 kCaracas, "Tasa oficial · por 1 $ · 14/12", "Tasa oficial", false},
        DateCase{"ValueDateFourDaysOldIsTheLastCurrent", "BCV", valueDate(2026y / December / 13),
                 RateTimeKind::valueDate, at(kToday, 23h + 59min, kCaracas), kCaracas,
                 "Tasa oficial · por 1 $ · 13/12", "Tasa oficial", false},
        DateCase{"ValueDateFiveDaysOld", "BCV", valueDate(2026y / December / 12), RateTimeKind::valueDate, kMorning,
                 kCaracas, "Tasa oficial · por 1 $ · 12/12", "Tasa oficial · 12/12", true},
        // Caracas's date, though it is still the evening before in the
        // user's zone when the value date begins.
        DateCase{"ValueDateIsNotMovedToTheUsersZone", "BCV", valueDate(kToday), RateTimeKind::valueDate,
                 at(kToday, 9h, -8h), -8h, "Tasa oficial · por 1 $ · 17/12", "Tasa oficial", false},
        // Already the 18th for the user, still the 17th in Caracas: five
        // days of the user's calendar.
        DateCase{"TodayIsTheUsersDate", "BCV", valueDate(2026y / December / 13), RateTimeKind::valueDate,
                 at(2026y / December / 18, 0h + 30min, 9h), 9h, "Tasa oficial · por 1 $ · 13/12",
                 "Tasa oficial · 13/12", true},
        DateCase{"ParallelFiveMinutesOld", "MON", kMorning - 5min, RateTimeKind::sourceUpdate, kMorning, kCaracas,
                 "Paralelo · por 1 $ · 09:55", "Paralelo", false},
        DateCase{"ParallelFromYesterday", "MON", at(2026y / December / 16, 20h, kCaracas), RateTimeKind::sourceUpdate,
                 kMorning, kCaracas, "Paralelo · por 1 $ · 16/12", "Paralelo", false},
        DateCase{"ParallelTwentyFourHoursOldIsTheLastCurrent", "MON", kMorning - 24h, RateTimeKind::sourceUpdate,
                 kMorning, kCaracas, "Paralelo · por 1 $ · 16/12", "Paralelo", false},
        DateCase{"ParallelTwentyFiveHoursOld", "MON", kMorning - 25h, RateTimeKind::sourceUpdate, kMorning, kCaracas,
                 "Paralelo · por 1 $ · 16/12", "Paralelo · 16/12", true},
        DateCase{"PeerToPeerInTheUsersZone", "USDT", kMorning - 3min, RateTimeKind::sourceUpdate, kMorning, 1h,
                 "Binance P2P · por 1 ₮ · 14:57", "Binance P2P", false},
        // No time from the source: when it came in is all there is, read
        // like a source's time, for the official rates too.
        DateCase{"ReceivedTimeFallback", "ETH", kMorning - 10min, RateTimeKind::received, kMorning, kCaracas,
                 "Binance P2P · por 1 Ξ · 09:50", "Binance P2P", false},
        DateCase{"ReceivedOfficialRateTwoDaysOld", "BCV", kMorning - 48h, RateTimeKind::received, kMorning, kCaracas,
                 "Tasa oficial · por 1 $ · 15/12", "Tasa oficial · 15/12", true},
        // Just after midnight, minutes ago was yesterday.
        DateCase{"JustAfterMidnightMinutesAgoIsYesterday", "MON", at(2026y / December / 16, 23h + 50min, kCaracas),
                 RateTimeKind::sourceUpdate, at(kToday, 5min, kCaracas), kCaracas, "Paralelo · por 1 $ · 16/12",
                 "Paralelo", false},
        DateCase{"JustAfterMidnightToday", "MON", at(kToday, 1min, kCaracas), RateTimeKind::sourceUpdate,
                 at(kToday, 5min, kCaracas), kCaracas, "Paralelo · por 1 $ · 00:01", "Paralelo", false},
        DateCase{"JustAfterMidnightValueDate", "BCV", valueDate(2026y / December / 13), RateTimeKind::valueDate,
                 at(kToday, 5min, kCaracas), kCaracas, "Tasa oficial · por 1 $ · 13/12", "Tasa oficial", false},
        // A source's clock hours ahead says nothing true: the rate is from
        // when it came in, and ages from then.
        DateCase{"ParallelHoursAheadTakesItsReceipt", "MON", kMorning + 3h, RateTimeKind::sourceUpdate, kMorning,
                 kCaracas, "Paralelo · por 1 $ · 09:50", "Paralelo", false, kMorning - 10min},
        DateCase{"PeerToPeerAheadAgesFromItsReceipt", "USDT", kMorning - 23h, RateTimeKind::sourceUpdate, kMorning,
                 kCaracas, "Binance P2P · por 1 ₮ · 16/12", "Binance P2P · 16/12", true, kMorning - 25h},
        DateCase{"SourceFiveMinutesAheadIsBelieved", "MON", kMorning + 5min, RateTimeKind::sourceUpdate, kMorning,
                 kCaracas, "Paralelo · por 1 $ · 10:05", "Paralelo", false, kMorning},
        DateCase{"SourceJustOverFiveMinutesAheadIsNot", "MON", kMorning + 5min + 1s, RateTimeKind::sourceUpdate,
                 kMorning, kCaracas, "Paralelo · por 1 $ · 10:00", "Paralelo", false, kMorning},
        // The bank's value date for the next working day is ahead by design.
        DateCase{"ValueDateAheadOfItsReceiptStays", "BCV", valueDate(2026y / December / 18), RateTimeKind::valueDate,
                 at(kToday, 18h, kCaracas), kCaracas, "Tasa oficial · por 1 $ · 18/12", "Tasa oficial", false,
                 at(kToday, 17h + 30min, kCaracas)},
        DateCase{"UnknownTimeSaysNothing", "MON", Rate::Time{}, RateTimeKind::received, kMorning, kCaracas,
                 "Paralelo · por 1 $", "Paralelo", false}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// The local time of each instant, with the offset of that instant: here a
// summer time that began at 02:00 UTC on the 17th, between the rate and now.
TEST(RowDatesZone, EachInstantTakesItsOwnOffset) {
  const Rate::Time change = at(kToday, 2h, 0h);
  const RowClock clock{at(kToday, 9h, 0h), [change](Rate::Time instant) {
                         return std::chrono::seconds(instant < change ? 1h : 2h);
                       }};
  RateTable table;
  const Rate::Time time = at(kToday, 1h + 30min, 0h);
  table.set("MON", Rate{40, 40, 40, time, RateTimeKind::sourceUpdate, time});
  const ConversionList list = orvanta::conversionList(calc("USDT"), RatesValue::ready(RatesSnapshot(table)), clock);
  EXPECT_EQ(rowOf(list, "MON").subtitle, "Paralelo · por 1 $ · 02:30");
}

// No date where no rate is shown: while loading, after a failure, and on a
// row whose rate is missing.
TEST(RowDatesWithoutARate, SubtitleStaysPlain) {
  RateTable table;
  table.set("BCV", Rate{40, 40, 40, valueDate(2026y / December / 1), RateTimeKind::valueDate, kMorning});
  const RowClock clock{kMorning, [](Rate::Time) { return std::chrono::seconds(kCaracas); }};
  const ConversionList dated = orvanta::conversionList(calc("USDT"), RatesValue::ready(RatesSnapshot(table)), clock);
  EXPECT_EQ(rowOf(dated, "BCV").subtitle, "Tasa oficial · por 1 $ · 01/12");
  EXPECT_EQ(rowOf(dated, "MON").subtitle, "Paralelo · por 1 $");
  EXPECT_FALSE(rowOf(dated, "MON").outdated);
  for (const RatesValue* rates : {&kLoading, &kFailed}) {
    const ConversionList list = orvanta::conversionList(calc("USDT"), *rates, clock);
    EXPECT_EQ(rowOf(list, "BCV").subtitle, "Tasa oficial · por 1 $");
    EXPECT_FALSE(rowOf(list, "BCV").outdated);
  }
}

}  // namespace
}  // namespace orvanta
