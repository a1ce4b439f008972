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

// A history that knows nothing: no change, no next rate.
const HistoryLookup kNoHistory;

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
  return orvanta::conversionList(calc, rates, kNoHistory, kAnyClock);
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
    const ConversionList list = orvanta::conversionList(calc(base, result), rates, kNoHistory, clock);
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
  const ConversionList list =
      orvanta::conversionList(calc("USDT"), RatesValue::ready(RatesSnapshot(table)), kNoHistory, clock);
  EXPECT_EQ(rowOf(list, "MON").subtitle, "Paralelo · por 1 $ · 02:30");
}

// No date where no rate is shown: while loading, after a failure, and on a
// row whose rate is missing.
TEST(RowDatesWithoutARate, SubtitleStaysPlain) {
  RateTable table;
  table.set("BCV", Rate{40, 40, 40, valueDate(2026y / December / 1), RateTimeKind::valueDate, kMorning});
  const RowClock clock{kMorning, [](Rate::Time) { return std::chrono::seconds(kCaracas); }};
  const ConversionList dated =
      orvanta::conversionList(calc("USDT"), RatesValue::ready(RatesSnapshot(table)), kNoHistory, clock);
  EXPECT_EQ(rowOf(dated, "BCV").subtitle, "Tasa oficial · por 1 $ · 01/12");
  EXPECT_EQ(rowOf(dated, "MON").subtitle, "Paralelo · por 1 $");
  EXPECT_FALSE(rowOf(dated, "MON").outdated);
  for (const RatesValue* rates : {&kLoading, &kFailed}) {
    const ConversionList list = orvanta::conversionList(calc("USDT"), *rates, kNoHistory, clock);
    EXPECT_EQ(rowOf(list, "BCV").subtitle, "Tasa oficial · por 1 $");
    EXPECT_FALSE(rowOf(list, "BCV").outdated);
  }
}

// --------------------------------------------------------------------------
// How much each rate moved: in the rates view, against the earlier value
// the history holds, shown with an arrow and spoken with the earlier date

struct ChangeCase {
  const char* name;
  std::string code;
  Rate rate;
  std::optional<HistoryPoint> earlier;
  std::chrono::hours userOffset;
  std::string change;
  std::string spoken;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RowChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RowChanges, ShownAndSpokenInTheRatesViewOnly) {
  const auto& c = GetParam();
  RateTable table;
  table.set(c.code, c.rate);
  const std::string base = c.code == "USDT" ? "BCV" : "USDT";
  table.set(base, Rate{40, 40, 40});
  const RatesValue rates = RatesValue::ready(RatesSnapshot(table));
  HistoryLookup history;
  if (c.earlier) history.earlier.set(c.code, *c.earlier);
  // The base's earlier value is the history's too, and no row shows it.
  history.earlier.set(base, HistoryPoint{kMorning - 24h, RateTimeKind::sourceUpdate, 20});
  const RowClock clock{kMorning, [offset = c.userOffset](Rate::Time) { return std::chrono::seconds(offset); }};

  const ConversionList list = orvanta::conversionList(calc(base), rates, history, clock);
  const RowModel& row = rowOf(list, c.code);
  EXPECT_EQ(row.change, c.change);
  EXPECT_EQ(row.spokenChange, c.spoken);
  EXPECT_TRUE(rowOf(list, "BS").change.empty());

  const ConversionList equivalents = orvanta::conversionList(calc(base, 100), rates, history, clock);
  for (const auto& other : equivalents.rows) {
    SCOPED_TRACE(other.code);
    EXPECT_TRUE(other.change.empty());
    EXPECT_TRUE(other.spokenChange.empty());
  }
}

Rate rateAt(double mid, Rate::Time time, RateTimeKind kind) { return Rate{mid, mid, mid, time, kind, kMorning - 1min}; }

INSTANTIATE_TEST_SUITE_P(
    EachMove, RowChanges,
    ::testing::Values(
        // 254,55 against 253,03: 0,6007 %.
        ChangeCase{"OfficialRisingSinceThePreviousValueDate", "BCV",
                   rateAt(254.55, valueDate(kToday), RateTimeKind::valueDate),
                   HistoryPoint{valueDate(2026y / December / 16), RateTimeKind::valueDate, 253.03}, kCaracas,
                   "▲ 0,60 %", "sube 0,60 % desde el 16/12"},
        // A value date is Caracas's day, even where it was still the 15th.
        ChangeCase{"OfficialEarlierDateIsCaracassInAnyZone", "EUR",
                   rateAt(296.1, valueDate(kToday), RateTimeKind::valueDate),
                   HistoryPoint{valueDate(2026y / December / 16), RateTimeKind::valueDate, 300}, -8h, "▼ 1,30 %",
                   "baja 1,30 % desde el 16/12"},
        // The previous value date is the history's to find, however far
        // back a weekend or a holiday puts it.
        ChangeCase{"OfficialSinceAnEarlierDateDaysBack", "BCV",
                   rateAt(254.55, valueDate(kToday), RateTimeKind::valueDate),
                   HistoryPoint{valueDate(2026y / December / 11), RateTimeKind::valueDate, 250}, kCaracas,
                   "▲ 1,82 %", "sube 1,82 % desde el 11/12"},
        // 385,20 against 390,08: 1,2510 % down.
        ChangeCase{"PeerToPeerFallingSinceADayBefore", "USDT",
                   rateAt(385.2, kMorning - 4min, RateTimeKind::sourceUpdate),
                   HistoryPoint{kMorning - 24h - 10min, RateTimeKind::sourceUpdate, 390.08}, kCaracas, "▼ 1,25 %",
                   "baja 1,25 % desde el 16/12"},
        // 20:00 in Caracas on the 16th is 09:00 on the 17th nine hours
        // east of Greenwich: the user hears the date of their calendar.
        ChangeCase{"MarketEarlierDateIsTheUsers", "MON", rateAt(361.4, kMorning - 85min, RateTimeKind::sourceUpdate),
                   HistoryPoint{at(2026y / December / 16, 20h, kCaracas), RateTimeKind::sourceUpdate, 355}, 9h,
                   "▲ 1,80 %", "sube 1,80 % desde el 17/12"},
        ChangeCase{"EtherWithItsLargeFigures", "ETH", rateAt(1252000, kMorning - 3min, RateTimeKind::sourceUpdate),
                   HistoryPoint{kMorning - 25h, RateTimeKind::sourceUpdate, 1240000}, kCaracas, "▲ 0,97 %",
                   "sube 0,97 % desde el 16/12"},
        ChangeCase{"UnchangedSaysNothing", "MON", rateAt(361.4, kMorning, RateTimeKind::sourceUpdate),
                   HistoryPoint{kMorning - 24h, RateTimeKind::sourceUpdate, 361.4}, kCaracas, "", ""},
        // 0,0028 %: what the row would show is no move.
        ChangeCase{"BelowAHundredthSaysNothing", "MON", rateAt(361.4, kMorning, RateTimeKind::sourceUpdate),
                   HistoryPoint{kMorning - 24h, RateTimeKind::sourceUpdate, 361.41}, kCaracas, "", ""},
        ChangeCase{"NoEarlierValueSaysNothing", "USDT", rateAt(385.2, kMorning, RateTimeKind::sourceUpdate),
                   std::nullopt, kCaracas, "", ""},
        ChangeCase{"EarlierValueThatIsNoRateSaysNothing", "USDT", rateAt(385.2, kMorning, RateTimeKind::sourceUpdate),
                   HistoryPoint{kMorning - 24h, RateTimeKind::sourceUpdate, 0}, kCaracas, "", ""}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// No change where no rate is shown, the history's answer notwithstanding;
// a rate kept from an earlier run is shown, and so is its change.
TEST(RowChangesWithoutARate, OnlyRowsWithAnAmountShowAChange) {
  HistoryLookup history;
  const RateTable fixture = testing::fixtureRates();
  for (const auto& [code, rate] : fixture.entries()) {
    history.earlier.set(code, HistoryPoint{kMorning - 24h, RateTimeKind::sourceUpdate, rate.mid / 2});
  }
  for (const RatesValue* rates : {&kLoading, &kFailed}) {
    for (const auto& row : orvanta::conversionList(calc("USDT"), *rates, history, kAnyClock).rows) {
      EXPECT_TRUE(row.change.empty()) << row.code;
    }
  }
  const ConversionList kept = orvanta::conversionList(calc("USDT"), kKeptWhileLoading, history, kAnyClock);
  EXPECT_EQ(rowOf(kept, "BCV").change, "▲ 100,00 %");
  EXPECT_TRUE(rowOf(kept, "MON").change.empty()) << "not kept, still loading";
  const ConversionList gap = orvanta::conversionList(
      calc("USDT"), RatesValue::ready(fixtureSnapshot("", "ETH", std::numeric_limits<double>::infinity())), history,
      kAnyClock);
  EXPECT_TRUE(rowOf(gap, "ETH").change.empty());
}

// --------------------------------------------------------------------------
// Tomorrow's official rate: named in the official rows' subtitle from when
// the history holds it until its day begins

struct NextCase {
  const char* name;
  std::string code;
  Rate rate;
  std::optional<HistoryPoint> ahead;
  Rate::Time now;
  std::string subtitle;
  // The moment the subtitle changes back, when it names a next rate.
  std::optional<Rate::Time> redrawAt;
  bool outdated = false;
};

void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

class RowNextOfficial : public ::testing::TestWithParam<NextCase> {};

TEST_P(RowNextOfficial, SubtitleNamesItWhileTheAmountStaysTodays) {
  const auto& c = GetParam();
  RateTable table;
  table.set(c.code, c.rate);
  table.set("USDT", Rate{40, 40, 40});
  const RatesValue rates = RatesValue::ready(RatesSnapshot(table));
  HistoryLookup history;
  if (c.ahead) history.newestAhead.set(c.code, *c.ahead);
  const RowClock clock{c.now, [](Rate::Time) { return std::chrono::seconds(kCaracas); }};

  const ConversionList list = orvanta::conversionList(calc("USDT"), rates, history, clock);
  const RowModel& row = rowOf(list, c.code);
  EXPECT_EQ(row.subtitle, c.subtitle);
  EXPECT_EQ(row.amount, c.rate.mid);
  EXPECT_EQ(row.outdated, c.outdated);
  EXPECT_EQ(list.redrawAt, c.redrawAt);
  // Amounts in another currency say only what kind of rate they went by.
  const ConversionList equivalents = orvanta::conversionList(calc("USDT", 100), rates, history, clock);
  EXPECT_EQ(rowOf(equivalents, c.code).subtitle.rfind(c.code == "MON" ? "Paralelo" : "Tasa oficial", 0), 0u);
  EXPECT_EQ(rowOf(equivalents, c.code).subtitle.find(':'), std::string::npos);
  EXPECT_EQ(equivalents.redrawAt, std::nullopt);
}

const auto kFriday = 2026y / December / 18;
const auto kMonday = 2026y / December / 21;

INSTANTIATE_TEST_SUITE_P(
    EachMoment, RowNextOfficial,
    ::testing::Values(
        NextCase{"TomorrowOnceTheHistoryHasIt", "BCV", rateAt(254.55, valueDate(kToday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kFriday), RateTimeKind::valueDate, 260.1}, at(kToday, 17h + 1min, kCaracas),
                 "Tasa oficial · vie 18/12: 260,10", valueDate(kFriday)},
        NextCase{"TheEuroToo", "EUR", rateAt(296.1, valueDate(kToday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kFriday), RateTimeKind::valueDate, 301.25}, at(kToday, 18h, kCaracas),
                 "Tasa oficial · vie 18/12: 301,25", valueDate(kFriday)},
        NextCase{"FridayEveningNamesMonday", "BCV", rateAt(254.55, valueDate(kFriday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kMonday), RateTimeKind::valueDate, 784.66}, at(kFriday, 17h + 30min, kCaracas),
                 "Tasa oficial · lun 21/12: 784,66", valueDate(kMonday)},
        NextCase{"SundayNightStillNamesMonday", "BCV", rateAt(254.55, valueDate(kFriday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kMonday), RateTimeKind::valueDate, 784.66},
                 at(2026y / December / 20, 23h + 59min, kCaracas), "Tasa oficial · lun 21/12: 784,66",
                 valueDate(kMonday)},
        NextCase{"GoneWhenItsDayBegins", "BCV", rateAt(254.55, valueDate(kFriday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kMonday), RateTimeKind::valueDate, 784.66}, valueDate(kMonday),
                 "Tasa oficial · por 1 $ · 18/12", std::nullopt},
        NextCase{"NewestIsTodayNamesNothing", "BCV", rateAt(254.55, valueDate(kToday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kToday), RateTimeKind::valueDate, 254.55}, at(kToday, 18h, kCaracas),
                 "Tasa oficial · por 1 $ · 17/12", std::nullopt},
        // The source already serves the next day's rate: the row shows it.
        NextCase{"TheRowsOwnRateIsTheNextOne", "BCV", rateAt(260.1, valueDate(kFriday), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kFriday), RateTimeKind::valueDate, 260.1}, at(kToday, 18h, kCaracas),
                 "Tasa oficial · por 1 $ · 18/12", std::nullopt},
        NextCase{"NothingAheadNamesNothing", "EUR", rateAt(296.1, valueDate(kToday), RateTimeKind::valueDate),
                 std::nullopt, at(kToday, 18h, kCaracas), "Tasa oficial · por 1 € · 17/12", std::nullopt},
        // The amount shown is days old: its date says more than tomorrow's.
        NextCase{"AnOldRateKeepsItsDate", "BCV",
                 rateAt(251.9, valueDate(2026y / December / 11), RateTimeKind::valueDate),
                 HistoryPoint{valueDate(kFriday), RateTimeKind::valueDate, 260.1}, at(kToday, 18h, kCaracas),
                 "Tasa oficial · por 1 $ · 11/12", std::nullopt, true},
        // Only the bank publishes ahead.
        NextCase{"NotForTheParallelRate", "MON",
                 Rate{361.4, 361.4, 361.4, at(kToday, 17h, kCaracas), RateTimeKind::sourceUpdate,
                      at(kToday, 17h, kCaracas)},
                 HistoryPoint{valueDate(kFriday), RateTimeKind::valueDate, 370}, at(kToday, 18h, kCaracas),
                 "Paralelo · por 1 $ · 17:00", std::nullopt}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

// Both official rows name the next rate; the panel draws again when the
// first of their days begins.
TEST(RowNextOfficialBoth, RedrawAtTheFirstDayThatBegins) {
  RateTable table;
  table.set("BCV", rateAt(254.55, valueDate(kFriday), RateTimeKind::valueDate));
  table.set("EUR", rateAt(296.1, valueDate(kFriday), RateTimeKind::valueDate));
  HistoryLookup history;
  history.newestAhead.set("BCV", HistoryPoint{valueDate(kMonday), RateTimeKind::valueDate, 784.66});
  history.newestAhead.set("EUR", HistoryPoint{valueDate(2026y / December / 22), RateTimeKind::valueDate, 900});
  const RowClock clock{at(kFriday, 18h, kCaracas), [](Rate::Time) { return std::chrono::seconds(kCaracas); }};
  const ConversionList list =
      orvanta::conversionList(calc("USDT"), RatesValue::ready(RatesSnapshot(table)), history, clock);
  EXPECT_EQ(rowOf(list, "BCV").subtitle, "Tasa oficial · lun 21/12: 784,66");
  EXPECT_EQ(rowOf(list, "EUR").subtitle, "Tasa oficial · mar 22/12: 900,00");
  EXPECT_EQ(list.redrawAt, valueDate(kMonday));
}

// --------------------------------------------------------------------------
// A row's spoken name, the one text the row announces and the tree reads

TEST(SpokenRow, PartsInOrderWithoutEmptyOnes) {
  struct Case {
    const char* name;
    RowModel row;
    std::string spoken;
  };
  const auto rowWith = [](std::string title, std::string value, std::string subtitle, std::string change) {
    RowModel row;
    row.title = std::move(title);
    row.value = std::move(value);
    row.subtitle = std::move(subtitle);
    row.change = change.empty() ? "" : "▲";
    row.spokenChange = std::move(change);
    return row;
  };
  const std::vector<Case> cases{
      {"RatesViewWithAChange",
       rowWith("BCV Dolar", "254,55 Bs", "Tasa oficial · por 1 $ · 17/12", "sube 0,60 % desde el 16/12"),
       "BCV Dolar, 254,55 Bs, Tasa oficial · por 1 $ · 17/12, sube 0,60 % desde el 16/12"},
      {"NextOfficialRateAndAChange",
       rowWith("BCV Dolar", "254,55 Bs", "Tasa oficial · vie 18/12: 260,10", "baja 1,25 % desde el 16/12"),
       "BCV Dolar, 254,55 Bs, Tasa oficial · vie 18/12: 260,10, baja 1,25 % desde el 16/12"},
      {"NoChange", rowWith("BCV Dolar", "109,59", "Tasa oficial", ""), "BCV Dolar, 109,59, Tasa oficial"},
      // The row used to announce "Bolivares, , Bolívares" where the tree
      // read "Bolivares, Bolívares".
      {"EmptyPartsAreLeftOut", rowWith("Bolivares", "", "Bolívares", ""), "Bolivares, Bolívares"},
      {"OnlyAChange", rowWith("", "", "", "sube 0,60 % desde el 16/12"), "sube 0,60 % desde el 16/12"},
      {"Nothing", rowWith("", "", "", ""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spokenRow(c.row), c.spoken);
  }
}

}  // namespace
}  // namespace orvanta
