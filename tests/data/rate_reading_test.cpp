/*
 * Feeds JSON bodies as text to the rate readers and compares the whole result with an expected
 * table or list. Every body counts as received at the fixed time t0, so a rate's time is either
 * what the body says or t0, and its kind tells which. Small helpers build the expected rates, and
 * most tests are tables of named cases. The order runs from single numbers through malformed
 * bodies, the official list, the parallel and P2P prices and their times to the history lists. Two
 * text readers, for numbers and for dates, are also tested on their own.
 */
#include "data/repositories/rate_reading.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/repositories/time_reading.h"
#include "rate_table_printer.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using Time = Rate::Time;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// When every body of these tests was received.
const Time t0 = sys_days{2026y / December / 16} + 13h + 30min;

// Sets the entries in the order written, so an expected table can be laid out in the order of the
// body's list.
RateTable table(std::initializer_list<std::pair<const char*, Rate>> entries) {
  RateTable t;
  for (const auto& [code, rate] : entries) t.set(code, rate);
  return t;
}

// A rate whose source gave no time: it carries when it was received.
Rate flat(double v) { return {v, v, v, t0, RateTimeKind::received, t0}; }
// Keeps the three prices and replaces the time fields: the fourth field is the rate's own time,
// the fifth its kind and the sixth the time of receipt. Without a source time the fourth and sixth
// are both t0.
Rate received(Rate r) { return {r.ask, r.bid, r.mid, t0, RateTimeKind::received, t0}; }

// --- numbers ---------------------------------------------------------------

struct NumberCase {
  const char* name;
  // A JSON value, as it stands in a body.
  std::string value;
  // What the value reads as, even where that makes no rate: -2, 0 and infinity are numbers here,
  // yet give an empty table. Empty means no number at all.
  std::optional<double> number;

  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberReading : public ::testing::TestWithParam<NumberCase> {};

// Read where the sources put numbers: the parallel dollar's "promedio",
// which only a positive finite number makes a rate. A string's number is
// also read alone, so that one of zero or less, or infinite, is seen too.
TEST_P(NumberReading, GivesANumberOrNothing) {
  const auto& c = GetParam();
  const RateTable rates = readParaleloRate(R"({"promedio":)" + c.value + "}", t0);
  const Rate* mon = rates.find("MON");
  // MON must be present exactly when the number is positive and finite. NaN needs no test of its
  // own, as NaN > 0 is false.
  ASSERT_EQ(mon != nullptr, c.number.has_value() && *c.number > 0 && std::isfinite(*c.number)) << c.value;
  if (mon) {
    EXPECT_EQ(mon->mid, *c.number);
    EXPECT_EQ(std::signbit(mon->mid), std::signbit(*c.number));
  }
  // Only a JSON string has text to hand to readNumberText. The value must not be empty, since
  // front() needs a character; the case of an empty string is therefore written as two quotes.
  if (c.value.front() != '"') return;
  // Parsing first undoes the JSON escapes, so the \t and \n in SpacesAround reach the reader as a
  // real tab and newline.
  const auto text = readNumberText(nlohmann::json::parse(c.value).get<std::string>());
  ASSERT_EQ(text.has_value(), c.number.has_value());
  // NaN never equals itself and needs its own check.
  if (text && std::isnan(*c.number)) {
    EXPECT_TRUE(std::isnan(*text));
  } else if (text) {
    EXPECT_EQ(*text, *c.number);
  }
}

// The range cases turn on the value, not on the look of the text. A 1 with 500 zeros and e-100 is
// 1e400 and overflows; 0. with 400 zeros and a 1 is 1e-401 and becomes zero.
// 1.7976931348623159e308 lies past the midpoint between the largest double and the next power of
// two, so it rounds to infinity. The exponents of twenty nines do not fit in 64 bits and must
// still give infinity or zero.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberReading,
    ::testing::Values(
        NumberCase{"Integer", "36", 36.0}, NumberCase{"Fraction", "36.5", 36.5},
        NumberCase{"NegativeInteger", "-2", -2.0},
        NumberCase{"HugeUnsigned", "18446744073709551615", 18446744073709551615.0},
        NumberCase{"ExponentNumber", "3.65e1", 36.5},
        // Beyond the double range a JSON number reads as a string would.
        NumberCase{"NumberOverflowIsInfinity", "1e400", inf},
        NumberCase{"NegativeNumberOverflow", "-1E+400", -inf},
        NumberCase{"LongIntegerOverflow", std::string(400, '9'), inf},
        NumberCase{"NumberUnderflowIsZero", "1e-400", 0.0},
        NumberCase{"NegativeUnderflowIsZero", "-1e-400", -0.0},
        NumberCase{"SubnormalIsKept", "4e-320", 4e-320},
        NumberCase{"LargestDouble", "1.7976931348623157e308", 1.7976931348623157e308},
        NumberCase{"JustAboveLargestRoundsToInfinity", "1.7976931348623159e308", inf},
        NumberCase{"BelowHalfTheSmallestSubnormalIsZero", "2.4703282292062327e-324", 0.0},
        // Which side of the range is not the exponent's sign alone.
        NumberCase{"OverflowWithNegativeExponent", "1" + std::string(500, '0') + "e-100", inf},
        NumberCase{"UnderflowWithoutExponent", "0." + std::string(400, '0') + "1", 0.0},
        NumberCase{"HugeExponent", "1e99999999999999999999", inf},
        NumberCase{"HugeNegativeExponent", "1e-99999999999999999999", 0.0},
        NumberCase{"StringUnderflowIsZero", R"("-1e-400")", -0.0},
        NumberCase{"StringOverflowWithNegativeExponent", R"(")" + std::string(400, '9') + R"(e-10")", inf},
        NumberCase{"String", R"("39.10")", 39.1},
        NumberCase{"SignedString", R"("+1.5")", 1.5}, NumberCase{"NegativeString", R"("-0.25")", -0.25},
        NumberCase{"SpacesAround", R"(" \t36.5 \n")", 36.5}, NumberCase{"Exponent", R"("3.65e1")", 36.5},
        NumberCase{"UpperExponentSigned", R"("365E-1")", 36.5}, NumberCase{"TrailingPoint", R"("36.")", 36.0},
        NumberCase{"LeadingPoint", R"(".5")", 0.5}, NumberCase{"NaN", R"("NaN")", nan},
        NumberCase{"SignedInfinity", R"("-Infinity")", -inf}, NumberCase{"PositiveInfinity", R"("+Infinity")", inf},
        NumberCase{"OverflowIsInfinity", R"("1e400")", inf},
        NumberCase{"CommaDecimal", R"("36,5")", std::nullopt},
        NumberCase{"ThousandsSeparator", R"("1,000.5")", std::nullopt},
        NumberCase{"Empty", R"("")", std::nullopt}, NumberCase{"OnlySpaces", R"("   ")", std::nullopt},
        NumberCase{"TrailingText", R"("36.5 Bs")", std::nullopt}, NumberCase{"Hex", R"("0x10")", std::nullopt},
        NumberCase{"LowerNan", R"("nan")", std::nullopt}, NumberCase{"ShortInf", R"("inf")", std::nullopt},
        NumberCase{"BareSign", R"("-")", std::nullopt}, NumberCase{"BarePoint", R"(".")", std::nullopt},
        NumberCase{"ExponentWithoutDigits", R"("1e")", std::nullopt},
        NumberCase{"InnerSpace", R"("3 6")", std::nullopt}, NumberCase{"DoubleSign", R"("--1")", std::nullopt},
        NumberCase{"Null", "null", std::nullopt}, NumberCase{"Bool", "true", std::nullopt},
        NumberCase{"Array", "[1]", std::nullopt}, NumberCase{"Object", R"({"promedio":1})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A number under another key is not picked up in place of promedio.
TEST(NumberReading, AbsenceGivesNothing) { EXPECT_TRUE(readParaleloRate(R"({"valor":36.5})", t0).empty()); }

// Calls the text reader without any JSON around it: spaces and tabs at the ends are ignored, and a
// comma makes the whole text no number instead of ending it at 36.
TEST(NumberReading, TextAloneFollowsTheSameRule) {
  EXPECT_EQ(readNumberText(" 36.5\t"), 36.5);
  EXPECT_EQ(readNumberText("-Infinity"), -inf);
  EXPECT_EQ(readNumberText("36,5"), std::nullopt);
  EXPECT_EQ(readNumberText(""), std::nullopt);
}

// Qt sets the process locale from the environment; a comma there must not
// change how a point in a body reads. The C locale is switched only where
// this machine has a comma locale; the C++ one always is.
TEST(NumberReading, ACommaDecimalLocaleChangesNothing) {
  // A C++ numeric format with the roles of point and comma swapped; "\3" asks for digit groups of
  // three.
  struct Commas : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet and deletes it, so there is no delete here. The call returns the
  // former global locale, which is put back at the end.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Commas));
  // A null name only queries the setting. The result is copied into a string because later
  // setlocale calls may overwrite the buffer it points to.
  const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"es_VE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"}) {
    // setlocale returns null and changes nothing when a locale is not installed, so the loop stops
    // at the first one that is.
    if (std::setlocale(LC_NUMERIC, name)) break;
  }
  // These are EXPECT and not ASSERT checks, so a failure does not return early and the two
  // restoring calls below still run.
  EXPECT_EQ(readNumberText("36.5"), 36.5);
  EXPECT_EQ(readNumberText("36,5"), std::nullopt);
  EXPECT_EQ(readNumberText("1e400"), inf);
  EXPECT_EQ(readParaleloRate(R"({"promedio":36.25})", t0), table({{"MON", flat(36.25)}}));
  EXPECT_EQ(readParaleloRate(R"({"promedio":"0.5e-3"})", t0), table({{"MON", flat(0.0005)}}));
  // Both locales belong to the whole process; left in place, they would carry over into every test
  // that runs later.
  std::setlocale(LC_NUMERIC, previousC.c_str());
  std::locale::global(previous);
}

// --- bodies that are not JSON ----------------------------------------------

TEST(JsonReading, TextThatIsNotJsonGivesNoRates) {
  // The last two bodies hold a complete promedio before the error, so a reader must not keep what
  // it found in a text that turns out to be broken. Each reader answers with an empty table and
  // does not throw.
  for (const char* bad : {"", "  ", "nul", "[1,]", "{\"a\":1}{}", "{'a':1}", R"("\ud800")", "NaN", "[1] x",
                          "<html></html>", "\"open", R"({"promedio":36.5)", R"({"promedio":36.5,})"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(readOfficialRates(bad, t0).empty());
    EXPECT_TRUE(readParaleloRate(bad, t0).empty());
    EXPECT_TRUE(readP2pRate(bad, "USDT", t0).empty());
  }
}

TEST(JsonReading, WhiteSpaceAndUtf8AroundTheValueAreFine) {
  EXPECT_EQ(readParaleloRate(" \n{\"nombre\":\"D\xC3\xB3lar\", \"promedio\" : 41.25 }\r\n", t0),
            table({{"MON", flat(41.25)}}));
}

TEST(JsonReading, DeepNestingIsReadWithoutExhaustingTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Valid JSON, but the outer array's only element is another array and not an object, so there is
  // nothing to read.
  EXPECT_TRUE(readOfficialRates(deep, t0).empty());
  // The deep value sits under a key nobody reads and ahead of promedio: the reader has to get past
  // all 100000 levels and still find the number after them.
  EXPECT_TRUE(
      readParaleloRate(R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"promedio":1})", t0)
          .contains("MON"));
}

// --- the official list -----------------------------------------------------

const std::string usdEntry = R"({"fuente":"oficial","moneda":"USD","nombre":"Oficial","promedio":36.5})";
// Gives its number as a string with a trailing zero, so lists that use this entry also cover the
// reading of "39.10" as 39.1.
const std::string eurEntry = R"({"fuente":"oficial","moneda":"EUR","nombre":"Oficial","promedio":"39.10"})";
// Has the same moneda as the official dollar, so only its fuente keeps it out. If fuente were
// ignored, this later entry would turn BCV from 36.5 into 40.
const std::string paraleloEntry = R"({"fuente":"paralelo","moneda":"USD","nombre":"Paralelo","promedio":40})";

// Puts the text under test first and two fixed entries after it. When that text yields no rate,
// EUR alone must remain, which shows that one bad entry does not cost the others. The argument may
// hold several entries joined by commas.
std::string officialList(const std::string& usd) { return "[" + usd + "," + eurEntry + "," + paraleloEntry + "]"; }

struct BodyCase {
  const char* name;
  std::string body;
  // The expected table, or {} for a body that gives no rates. Shared by the official list and the
  // P2P cases.
  RateTable rates;

  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

// The official USD entry is filed under the code BCV, the EUR entry under its own name.
const RateTable bothOfficial = table({{"BCV", flat(36.5)}, {"EUR", flat(39.1)}});
const RateTable eurAlone = table({{"EUR", flat(39.1)}});

class OfficialList : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OfficialList, GivesTheOfficialRates) {
  EXPECT_EQ(readOfficialRates(GetParam().body, t0), GetParam().rates);
}

// Matching of fuente and moneda is exact, including case. An entry without a usable rate is
// skipped and cannot erase an earlier one: a later USD of 0 leaves BCV at 36.5, while a later 37
// replaces it and BCV still stands before EUR. The numeric moneda 840 does no harm in a paralelo
// entry, because it is looked at only for official ones. A number out of range in an unread key,
// -1e999, leaves its entry intact. A lone object is not taken for a list of one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OfficialList,
    ::testing::Values(
        BodyCase{"UsdAndEur", officialList(usdEntry), bothOfficial},
        BodyCase{"PromedioAsString", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":"36.5"})"),
                 bothOfficial},
        BodyCase{"PromedioWithCommaDecimal",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":"36,5"})"), eurAlone},
        BodyCase{"PromedioWithSpacesAround",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":" 36.5 "})"), bothOfficial},
        BodyCase{"PromedioNull", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":null})"), eurAlone},
        BodyCase{"PromedioMissing", officialList(R"({"fuente":"oficial","moneda":"USD"})"), eurAlone},
        BodyCase{"NegativePromedioIsNoRate", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":-1})"),
                 eurAlone},
        BodyCase{"ZeroPromedioIsNoRate", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":"0"})"),
                 eurAlone},
        BodyCase{"NaNPromedioIsNoRate", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":"NaN"})"),
                 eurAlone},
        BodyCase{"AZeroLaterEntryLeavesTheEarlierRate",
                 "[" + usdEntry + "," + eurEntry + R"(,{"fuente":"oficial","moneda":"USD","promedio":0}])",
                 bothOfficial},
        BodyCase{"FuenteCapitalised", officialList(R"({"fuente":"Oficial","moneda":"USD","promedio":36.5})"),
                 eurAlone},
        BodyCase{"MonedaLowerCase", officialList(R"({"fuente":"oficial","moneda":"usd","promedio":36.5})"),
                 eurAlone},
        BodyCase{"MonedaNull", officialList(R"({"fuente":"oficial","moneda":null,"promedio":36.5})"), eurAlone},
        BodyCase{"MonedaMissing", officialList(R"({"fuente":"oficial","promedio":36.5})"), eurAlone},
        BodyCase{"MonedaOfAnUnreadEntryIsNotChecked",
                 officialList(usdEntry + R"(,{"fuente":"paralelo","moneda":840,"promedio":1})"), bothOfficial},
        BodyCase{"ElementsThatAreNotObjectsAreSkipped", officialList(R"(1,"USD",null,[],)" + usdEntry),
                 bothOfficial},
        BodyCase{"LastOfDuplicateOficialWinsAndKeepsItsPlace",
                 "[" + usdEntry + "," + eurEntry + R"(,{"fuente":"oficial","moneda":"USD","promedio":37}])",
                 table({{"BCV", flat(37)}, {"EUR", flat(39.1)}})},
        BodyCase{"ListOrderIsKept", "[" + eurEntry + "," + usdEntry + "]",
                 table({{"EUR", flat(39.1)}, {"BCV", flat(36.5)}})},
        // Read as infinity, which is no rate: the entry alone is lost.
        BodyCase{"PromedioBeyondTheDoubleRangeIsNoRate",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":1e400})"), eurAlone},
        BodyCase{"PromedioInfinityIsNoRate",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":"Infinity"})"), eurAlone},
        BodyCase{"NumberBeyondTheDoubleRangeInAnUnreadKey",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":36.5,"variacion":-1e999})"),
                 bothOfficial},
        BodyCase{"ObjectInsteadOfArray", usdEntry, {}}, BodyCase{"EmptyList", "[]", {}},
        BodyCase{"Null", "null", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A moneda that is missing or null only skips its entry, as the cases above show, but one of
// another type throws. The exception ends the whole reading, so even the good EUR entry in the
// same list yields nothing.
TEST(OfficialList, AMonedaOfAWrongTypeIsATypeFault) {
  for (const char* moneda : {"840", R"({"c":"USD"})", "[]", "true"}) {
    SCOPED_TRACE(moneda);
    // The std::string around the first literal is needed: adding a literal to a const char* would
    // be adding two pointers, which does not compile.
    const std::string entry = std::string(R"({"fuente":"oficial","moneda":)") + moneda + R"(,"promedio":36.5})";
    EXPECT_THROW(readOfficialRates(officialList(entry), t0), TypeFault);
  }
}

// --- the parallel dollar and the P2P prices --------------------------------

TEST(ParaleloRate, ReadsPromedioOfAnObjectOnly) {
  // The fuente here is not a condition: the number tests above get a MON rate from a body that has
  // promedio alone.
  EXPECT_EQ(readParaleloRate(R"({"fuente":"paralelo","nombre":"Paralelo","promedio":41.25})", t0),
            table({{"MON", flat(41.25)}}));
  EXPECT_TRUE(readParaleloRate(R"({"promedio":"n/d"})", t0).empty());
  EXPECT_TRUE(readParaleloRate(R"({"promedio":0})", t0).empty());
  // The entry itself has a promedio of 40, but inside an array it is not looked for.
  EXPECT_TRUE(readParaleloRate("[" + paraleloEntry + "]", t0).empty());
}

class P2pRate : public ::testing::TestWithParam<BodyCase> {};

// A side counts only when it is positive and finite; otherwise it takes the other side's value,
// and with no such side there is no USDT entry at all.
TEST_P(P2pRate, FallsBackToTheOtherSide) {
  EXPECT_EQ(readP2pRate(GetParam().body, "USDT", t0), GetParam().rates);
}

// The expected table for a body without a time, so the rate is stamped with its receipt.
RateTable usdt(Rate rate) { return table({{"USDT", received(rate)}}); }

// In AsTheAggregatorSendsIt the two total prices are ignored: mid is (40 + 38) / 2 = 39, from ask
// and bid alone, and time becomes the rate's own time. With one side only, all three prices are
// equal, as in AskZero, where 41 stands for ask, bid and mid. A valid time does not rescue a body
// without prices: BothNaN and OnlyTheTime give an empty table.
INSTANTIATE_TEST_SUITE_P(
    Prices, P2pRate,
    ::testing::Values(
        BodyCase{"BothSides", R"({"ask":40,"bid":38})", usdt({40, 38, 39})},
        BodyCase{"AsTheAggregatorSendsIt", R"({"ask":"40","totalAsk":40.1,"bid":38,"totalBid":37.9,"time":1700000000})",
                 table({{"USDT", {40, 38, 39, sys_seconds{1700000000s}, RateTimeKind::sourceUpdate, t0}}})},
        BodyCase{"AskAlone", R"({"ask":40})", usdt({40, 40, 40})},
        BodyCase{"BidAloneAsString", R"({"bid":"38.5"})", usdt({38.5, 38.5, 38.5})},
        BodyCase{"AskZero", R"({"ask":0,"bid":41})", usdt({41, 41, 41})},
        // Neither side positive: no rate at all.
        BodyCase{"EmptyObject", "{}", {}}, BodyCase{"BothZero", R"({"ask":0,"bid":"0"})", {}},
        BodyCase{"BothNegative", R"({"ask":-3,"bid":-5})", {}},
        BodyCase{"UnreadableSides", R"({"ask":"40,5","bid":null})", {}},
        BodyCase{"BothNaN", R"({"ask":"NaN","bid":"NaN","time":1700000000})", {}},
        BodyCase{"OnlyTheTime", R"({"time":1700000000})", {}},
        // NaN > 0 is false: the other side takes its place.
        BodyCase{"NaNAsk", R"({"ask":"NaN","bid":38})", usdt({38, 38, 38})},
        // An infinite side is no price either.
        BodyCase{"InfiniteAsk", R"({"ask":1e400,"bid":38})", usdt({38, 38, 38})},
        BodyCase{"InfiniteBidAsString", R"({"ask":40,"bid":"Infinity"})", usdt({40, 40, 40})},
        BodyCase{"BothInfinite", R"({"ask":"Infinity","bid":1e400})", {}},
        BodyCase{"NumberInsteadOfObject", "42", {}}, BodyCase{"ArrayInsteadOfObject", R"([{"ask":40}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The code is the caller's and is not derived from the body. Mid is (120000.5 + 119000.5) / 2 =
// 119500.5.
TEST(P2pRate, FillsTheCodeItIsGiven) {
  EXPECT_EQ(readP2pRate(R"({"ask":120000.5,"bid":"119000.5"})", "ETH", t0),
            table({{"ETH", received({120000.5, 119000.5, 119500.5})}}));
}

// --- times -----------------------------------------------------------------

struct TimeCase {
  const char* name;
  // The JSON value of the source's time key as it stands in a body; empty
  // for a body without the key.
  std::string value;
  // The time read; nothing where the rate falls back to its receipt.
  std::optional<Time> time;

  friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
};

// The head must be an object still open and with at least one key, as a comma and the time key are
// appended before the closing brace. With the value null the parallel body becomes
// {"promedio":41.25,"fechaActualizacion":null}; with an empty value it is just closed.
std::string withTime(std::string head, const std::string& key, const std::string& value) {
  if (!value.empty()) head += ",\"" + key + "\":" + value;
  return head + "}";
}

// Midnight UTC. The cases add the UTC time of day to it, whatever offset their text uses.
const Time dec15 = sys_days{2026y / December / 15};

class IsoTimes : public ::testing::TestWithParam<TimeCase> {};

// Read where the parallel dollar gives it: "fechaActualizacion", when the
// service last read the rate.
TEST_P(IsoTimes, GiveTheSourcesTimeOrTheReceipt) {
  const auto& c = GetParam();
  // A time that cannot be read never costs the rate: the price stays 41.25, and both the time and
  // its kind switch to the receipt.
  const Rate expected =
      c.time ? Rate{41.25, 41.25, 41.25, *c.time, RateTimeKind::sourceUpdate, t0} : flat(41.25);
  EXPECT_EQ(readParaleloRate(withTime(R"({"promedio":41.25)", "fechaActualizacion", c.value), t0),
            table({{"MON", expected}}));
}

// The offset is subtracted to get UTC: midnight at -04:00 is 04:00, and 01:30 on the 16th at
// +05:30 is 20:00 on the 15th. Fraction digits past the ninth are cut off, not rounded, so
// .1234567899999 stays at 123456789 ns. The range runs from the epoch to the end of 2199 and is
// judged after the offset: 00:30 at +01:00 on 1 January 1970 is still 1969 in UTC and falls back.
// An offset or Z is required.
INSTANTIATE_TEST_SUITE_P(
    Values, IsoTimes,
    ::testing::Values(
        TimeCase{"ZuluWithMilliseconds", R"("2026-12-15T16:04:01.990Z")", dec15 + 16h + 4min + 1s + 990ms},
        TimeCase{"CaracasMidnight", R"("2026-12-15T00:00:00-04:00")", dec15 + 4h},
        TimeCase{"EastOffsetCrossesTheDay", R"("2026-12-16T01:30:00+05:30")", dec15 + 20h},
        TimeCase{"ZeroOffset", R"("2026-12-15T16:04:01+00:00")", dec15 + 16h + 4min + 1s},
        TimeCase{"LowerCaseLetters", R"("2026-12-15t16:04:01z")", dec15 + 16h + 4min + 1s},
        TimeCase{"SpaceForT", R"("2026-12-15 16:04:01Z")", dec15 + 16h + 4min + 1s},
        TimeCase{"EscapedInJson", R"("2026-12-15T16:04:01\u005A")", dec15 + 16h + 4min + 1s},
        TimeCase{"Nanoseconds", R"("2026-12-15T16:04:01.123456789Z")", dec15 + 16h + 4min + 1s + 123456789ns},
        TimeCase{"DigitsPastTheNanosecondDropped", R"("2026-12-15T16:04:01.1234567899999Z")",
                 dec15 + 16h + 4min + 1s + 123456789ns},
        TimeCase{"LeapDay", R"("2028-02-29T12:00:00Z")", sys_days{2028y / February / 29} + 12h},
        TimeCase{"Epoch", R"("1970-01-01T00:00:00Z")", Time{}},
        TimeCase{"LastReadableSecond", R"("2199-12-31T23:59:59Z")", sys_days{2199y / December / 31} + 86399s},
        // Each of these falls back to when the rate was received.
        TimeCase{"Missing", "", std::nullopt}, TimeCase{"Empty", R"("")", std::nullopt},
        TimeCase{"Null", "null", std::nullopt}, TimeCase{"UnixSecondsNumber", "1797350641", std::nullopt},
        TimeCase{"Garbage", R"("ayer")", std::nullopt},
        TimeCase{"NoOffset", R"("2026-12-15T16:04:01")", std::nullopt},
        TimeCase{"DateAlone", R"("2026-12-15")", std::nullopt},
        TimeCase{"NoSeconds", R"("2026-12-15T16:04Z")", std::nullopt},
        TimeCase{"OffsetWithoutColon", R"("2026-12-15T16:04:01-0400")", std::nullopt},
        TimeCase{"OffsetOfHoursAlone", R"("2026-12-15T16:04:01-04")", std::nullopt},
        TimeCase{"EmptyFraction", R"("2026-12-15T16:04:01.Z")", std::nullopt},
        TimeCase{"SpacesAround", R"(" 2026-12-15T16:04:01Z ")", std::nullopt},
        TimeCase{"ZoneNameAfter", R"("2026-12-15T16:04:01Z[America/Caracas]")", std::nullopt},
        TimeCase{"TwoDigitYear", R"("26-12-15T16:04:01Z")", std::nullopt},
        TimeCase{"MonthThirteen", R"("2026-13-15T00:00:00Z")", std::nullopt},
        TimeCase{"MonthZero", R"("2026-00-15T00:00:00Z")", std::nullopt},
        TimeCase{"ThirtiethOfFebruary", R"("2026-02-30T00:00:00Z")", std::nullopt},
        TimeCase{"LeapDayOfACommonYear", R"("2026-02-29T00:00:00Z")", std::nullopt},
        TimeCase{"Hour24", R"("2026-12-15T24:00:00Z")", std::nullopt},
        TimeCase{"Minute60", R"("2026-12-15T16:60:00Z")", std::nullopt},
        TimeCase{"LeapSecond", R"("2026-12-31T23:59:60Z")", std::nullopt},
        TimeCase{"OffsetOf24Hours", R"("2026-12-15T00:00:00+24:00")", std::nullopt},
        TimeCase{"BeforeTheEpoch", R"("1969-12-31T23:59:59Z")", std::nullopt},
        TimeCase{"BeforeTheEpochByItsOffset", R"("1970-01-01T00:30:00+01:00")", std::nullopt},
        TimeCase{"Year2200", R"("2200-01-01T00:00:00Z")", std::nullopt},
        TimeCase{"Year9999", R"("9999-12-31T23:59:59Z")", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Official entries carry the kind valueDate, where the parallel and P2P rates carry sourceUpdate.
// Each entry is judged alone: the EUR date has no time of day and falls back to the receipt, while
// USD keeps its own 04:00 UTC.
TEST(OfficialList, EachEntryCarriesItsValueDate) {
  const std::string body =
      R"([{"fuente":"oficial","moneda":"USD","promedio":36.5,"fechaActualizacion":"2026-12-15T00:00:00-04:00"},)"
      R"({"fuente":"oficial","moneda":"EUR","promedio":39.1,"fechaActualizacion":"2026-12-15"}])";
  EXPECT_EQ(readOfficialRates(body, t0),
            table({{"BCV", {36.5, 36.5, 36.5, dec15 + 4h, RateTimeKind::valueDate, t0}}, {"EUR", flat(39.1)}}));
}

class UnixTimes : public ::testing::TestWithParam<TimeCase> {};

// The P2P prices' "time".
TEST_P(UnixTimes, GiveTheSourcesTimeOrTheReceipt) {
  const auto& c = GetParam();
  // The prices are the same either way; only the time and its kind depend on whether the source's
  // value could be read.
  const Rate expected = c.time ? Rate{40, 38, 39, *c.time, RateTimeKind::sourceUpdate, t0} : received({40, 38, 39});
  EXPECT_EQ(readP2pRate(withTime(R"({"ask":40,"bid":38)", "time", c.value), "USDT", t0), table({{"USDT", expected}}));
}

// The value is in seconds, as a number or a numeric string, and a fraction counts: .5 adds 500 ms.
// Milliseconds are not detected and converted; 1797350641000 taken as seconds lies some 57000
// years ahead and is dropped as out of range. Zero also falls back, although the ISO text of the
// epoch is accepted above. ISO text is not read under this key.
INSTANTIATE_TEST_SUITE_P(
    Values, UnixTimes,
    ::testing::Values(TimeCase{"Whole", "1797350641", dec15 + 16h + 4min + 1s},
                      TimeCase{"AsString", R"("1797350641")", dec15 + 16h + 4min + 1s},
                      TimeCase{"StringWithSpaces", R"(" 1797350641 ")", dec15 + 16h + 4min + 1s},
                      TimeCase{"WithFraction", "1797350641.5", dec15 + 16h + 4min + 1s + 500ms},
                      TimeCase{"Exponent", "1.797350641e9", dec15 + 16h + 4min + 1s},
                      // Each of these falls back to when the rate was received.
                      TimeCase{"Missing", "", std::nullopt}, TimeCase{"Null", "null", std::nullopt},
                      TimeCase{"Empty", R"("")", std::nullopt}, TimeCase{"Zero", "0", std::nullopt},
                      TimeCase{"Negative", "-1797350641", std::nullopt},
                      TimeCase{"Milliseconds", "1797350641000", std::nullopt},
                      TimeCase{"BeyondTheDoubleRange", "1e400", std::nullopt},
                      TimeCase{"NaN", R"("NaN")", std::nullopt},
                      TimeCase{"CommaDecimal", R"("1797350641,5")", std::nullopt},
                      TimeCase{"IsoText", R"("2026-12-15T16:04:01Z")", std::nullopt},
                      TimeCase{"Bool", "true", std::nullopt}, TimeCase{"Array", "[1797350641]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the history routes -------------------------------------------------------

// A value date as the history routes give it: midnight in Caracas.
Rate dated(double v, sys_days day) { return {v, v, v, Time{day + 4h}, RateTimeKind::valueDate, t0}; }

struct HistoryCase {
  const char* name;
  std::string body;
  // In the order of the body's entries, since comparing vectors compares positions too.
  std::vector<Rate> rates;

  friend void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }
};

class RateHistoryReading : public ::testing::TestWithParam<HistoryCase> {};

// Unlike the table readers, this one returns a plain list, so several days of the same fuente can
// stand side by side.
TEST_P(RateHistoryReading, GivesOneValueDatedRatePerEntry) {
  const auto& c = GetParam();
  EXPECT_EQ(readRateHistory(c.body, "oficial", t0), c.rates);
}

// The two days the history and date cases share. They are also the bounds of the long list below,
// which starts on the first and stops before the second.
const sys_days jan3{2023y / January / 3};
const sys_days dec18{2026y / December / 18};

// Prices come from promedio alone: the entry with compra 780 and venta 790 gives 784.66 for ask,
// bid and mid, not their mean 785. A single object is accepted like a list of one. An entry
// without a readable day is left out and does not fall back to the receipt, and a fecha with a
// time of day is not a day here. A fuente of another type just fails to match and throws nothing.
// A missing closing bracket loses the whole body, good entry included.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RateHistoryReading,
    ::testing::Values(
        HistoryCase{"List",
                    R"([{"fuente":"oficial","compra":null,"venta":null,"promedio":17.49,"fecha":"2023-01-03"},)"
                    R"({"fuente":"oficial","compra":780,"venta":790,"promedio":784.66,"fecha":"2026-12-18"}])",
                    {dated(17.49, jan3), dated(784.66, dec18)}},
        HistoryCase{"OneDayAsAnObject", R"({"fuente":"oficial","promedio":"784.66","fecha":"2026-12-18"})",
                    {dated(784.66, dec18)}},
        HistoryCase{"EmptyList", "[]", {}},
        HistoryCase{"OtherFuenteLeftOut",
                    R"([{"fuente":"paralelo","promedio":800,"fecha":"2026-12-18"},)"
                    R"({"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"}])",
                    {dated(784.66, dec18)}},
        HistoryCase{"EntriesWithoutARateLeftOut",
                    R"([{"fuente":"oficial","promedio":0,"fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":-1,"fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":null,"fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":"NaN","fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":"Infinity","fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":1e400,"fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","fecha":"2026-12-17"},)"
                    R"({"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"}])",
                    {dated(784.66, dec18)}},
        HistoryCase{"EntriesWithoutADayLeftOut",
                    R"([{"fuente":"oficial","promedio":1,"fecha":"2026-12-18T00:00:00-04:00"},)"
                    R"({"fuente":"oficial","promedio":2,"fecha":"18/12/2026"},)"
                    R"({"fuente":"oficial","promedio":3,"fecha":"2026-02-30"},)"
                    R"({"fuente":"oficial","promedio":4,"fecha":20261218},)"
                    R"({"fuente":"oficial","promedio":5},)"
                    R"({"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"}])",
                    {dated(784.66, dec18)}},
        HistoryCase{"OtherEntriesSkipped", R"([1,"x",null,[],{"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"}])",
                    {dated(784.66, dec18)}},
        HistoryCase{"NotJson", R"([{"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"})", {}},
        HistoryCase{"AnotherShape", R"({"data":[{"fuente":"oficial","promedio":784.66,"fecha":"2026-12-18"}]})", {}},
        HistoryCase{"FuenteOfAnotherType", R"([{"fuente":1,"promedio":784.66,"fecha":"2026-12-18"}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same kind of entry that OtherFuenteLeftOut drops is kept once its fuente is the one asked
// for, and it is dated in the same way.
TEST(RateHistoryReading, ReadsTheFuenteItIsGiven) {
  EXPECT_EQ(readRateHistory(R"([{"fuente":"paralelo","promedio":800,"fecha":"2026-12-18"}])", "paralelo", t0),
            std::vector<Rate>{dated(800, dec18)});
}

// A whole list since 2023 (~1000 business days) is read in full; it is far
// under the client's body limit.
TEST(RateHistoryReading, AWholeListSince2023) {
  std::string body = "[";
  sys_days day = jan3;
  int count = 0;
  // The end day is excluded, so the last entry is for 17 December 2026.
  for (; day < dec18; day += days{1}) {
    const weekday wd{day};
    // The continue comes before the counter, so count ends up as the number of entries written and
    // not of days passed.
    if (wd == Saturday || wd == Sunday) continue;
    // The old value of count decides the comma: it is 0 for the first entry, which gets none. By
    // the next statement count is already 1, so the first promedio is 17 + 1 followed by .5, that
    // is 18.5.
    if (count++) body += ",";
    body += R"({"fuente":"oficial","compra":null,"venta":null,"promedio":)" + std::to_string(17 + count) +
            R"(.5,"fecha":")";
    const year_month_day ymd{day};
    char text[16];
    // The casts are needed because the chrono year, month and day are classes and cannot be passed
    // to a printf-style call. Zero padding matters, as a day written with one digit is not read as
    // a date. The ten characters and the ending NUL fit in the buffer of 16.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    body += std::string(text) + "\"}";
  }
  body += "]";
  const auto rates = readRateHistory(body, "oficial", t0);
  // No entry may be lost or added. The check also has to stop the test when the list is empty, as
  // front() below needs an element.
  ASSERT_EQ(rates.size(), std::size_t(count));
  EXPECT_EQ(rates.front(), dated(18.5, jan3));
  // The 1033 weekdays in this span at roughly 86 characters each come to about 90 KB, well below
  // the 204800 bytes allowed here.
  EXPECT_LT(body.size(), std::size_t(200 * 1024));
}

struct DateCase {
  const char* text;
  // Empty where the text must be refused.
  std::optional<sys_days> day;
};

// The form is fixed at four, two and two digits with nothing before or after, not even a space.
// The day must exist, so 29 February is read for 2028 and refused for 2026. Years before 1970 and
// from 2200 on are refused, the same range as for full times.
TEST(IsoDates, ReadYearMonthDayAndNothingElse) {
  for (const DateCase& c : std::vector<DateCase>{{"2026-12-18", dec18},
                                                 {"2023-01-03", jan3},
                                                 {"2028-02-29", sys_days{2028y / February / 29}},
                                                 {"2026-02-29", std::nullopt},
                                                 {"2026-13-01", std::nullopt},
                                                 {"2026-12-00", std::nullopt},
                                                 {"2026-12-1", std::nullopt},
                                                 {"26-12-18", std::nullopt},
                                                 {" 2026-12-18", std::nullopt},
                                                 {"2026-12-18 ", std::nullopt},
                                                 {"2026-12-18T00:00:00Z", std::nullopt},
                                                 {"1969-12-31", std::nullopt},
                                                 {"2200-01-01", std::nullopt},
                                                 {"", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readIsoDate(c.text), c.day);
  }
}

}  // namespace
}  // namespace orvanta
