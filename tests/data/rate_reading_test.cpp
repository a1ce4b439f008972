#include "data/repositories/rate_reading.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rate_table_printer.h"

namespace orvanta {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

RateTable table(std::initializer_list<std::pair<const char*, Rate>> entries) {
  RateTable t;
  for (const auto& [code, rate] : entries) t.set(code, rate);
  return t;
}

Rate flat(double v) { return {v, v, v}; }

// --- numbers ---------------------------------------------------------------

struct NumberCase {
  const char* name;
  // A JSON value, as it stands in a body.
  std::string value;
  std::optional<double> number;

  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberReading : public ::testing::TestWithParam<NumberCase> {};

// Read where the sources put numbers: the parallel dollar's "promedio".
TEST_P(NumberReading, GivesANumberOrNothing) {
  const auto& c = GetParam();
  const RateTable rates = readParaleloRate(R"({"promedio":)" + c.value + "}");
  const Rate* mon = rates.find("MON");
  ASSERT_EQ(mon != nullptr, c.number.has_value()) << c.value;
  if (!mon) return;
  if (std::isnan(*c.number)) {
    EXPECT_TRUE(std::isnan(mon->mid));
  } else {
    EXPECT_EQ(mon->mid, *c.number);
    EXPECT_EQ(std::signbit(mon->mid), std::signbit(*c.number));
  }
}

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

TEST(NumberReading, AbsenceGivesNothing) { EXPECT_TRUE(readParaleloRate(R"({"valor":36.5})").empty()); }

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
  struct Commas : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Commas));
  const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"es_VE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) break;
  }
  EXPECT_EQ(readNumberText("36.5"), 36.5);
  EXPECT_EQ(readNumberText("36,5"), std::nullopt);
  EXPECT_EQ(readNumberText("1e400"), inf);
  EXPECT_EQ(readParaleloRate(R"({"promedio":36.25})"), table({{"MON", flat(36.25)}}));
  EXPECT_EQ(readParaleloRate(R"({"promedio":"0.5e-3"})"), table({{"MON", flat(0.0005)}}));
  std::setlocale(LC_NUMERIC, previousC.c_str());
  std::locale::global(previous);
}

// --- bodies that are not JSON ----------------------------------------------

TEST(JsonReading, TextThatIsNotJsonGivesNoRates) {
  for (const char* bad : {"", "  ", "nul", "[1,]", "{\"a\":1}{}", "{'a':1}", R"("\ud800")", "NaN", "[1] x",
                          "<html></html>", "\"open", R"({"promedio":36.5)", R"({"promedio":36.5,})"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(readOfficialRates(bad).empty());
    EXPECT_TRUE(readParaleloRate(bad).empty());
    EXPECT_TRUE(readP2pRate(bad, "USDT").empty());
  }
}

TEST(JsonReading, WhiteSpaceAndUtf8AroundTheValueAreFine) {
  EXPECT_EQ(readParaleloRate(" \n{\"nombre\":\"D\xC3\xB3lar\", \"promedio\" : 41.25 }\r\n"),
            table({{"MON", flat(41.25)}}));
}

TEST(JsonReading, DeepNestingIsReadWithoutExhaustingTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(readOfficialRates(deep).empty());
  EXPECT_TRUE(readParaleloRate(R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"promedio":1})")
                  .contains("MON"));
}

// --- the official list -----------------------------------------------------

const std::string usdEntry = R"({"fuente":"oficial","moneda":"USD","nombre":"Oficial","promedio":36.5})";
const std::string eurEntry = R"({"fuente":"oficial","moneda":"EUR","nombre":"Oficial","promedio":"39.10"})";
const std::string paraleloEntry = R"({"fuente":"paralelo","moneda":"USD","nombre":"Paralelo","promedio":40})";

std::string officialList(const std::string& usd) { return "[" + usd + "," + eurEntry + "," + paraleloEntry + "]"; }

struct BodyCase {
  const char* name;
  std::string body;
  RateTable rates;

  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

const RateTable bothOfficial = table({{"BCV", flat(36.5)}, {"EUR", flat(39.1)}});
const RateTable eurAlone = table({{"EUR", flat(39.1)}});

class OfficialList : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OfficialList, GivesTheOfficialRates) { EXPECT_EQ(readOfficialRates(GetParam().body), GetParam().rates); }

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
        BodyCase{"NegativePromedioKeptAsIs", officialList(R"({"fuente":"oficial","moneda":"USD","promedio":-1})"),
                 table({{"BCV", flat(-1)}, {"EUR", flat(39.1)}})},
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
        BodyCase{"PromedioBeyondTheDoubleRangeStaysInItsEntry",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":1e400})"),
                 table({{"BCV", flat(inf)}, {"EUR", flat(39.1)}})},
        BodyCase{"NumberBeyondTheDoubleRangeInAnUnreadKey",
                 officialList(R"({"fuente":"oficial","moneda":"USD","promedio":36.5,"variacion":-1e999})"),
                 bothOfficial},
        BodyCase{"ObjectInsteadOfArray", usdEntry, {}}, BodyCase{"EmptyList", "[]", {}},
        BodyCase{"Null", "null", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfficialList, AMonedaOfAWrongTypeIsATypeFault) {
  for (const char* moneda : {"840", R"({"c":"USD"})", "[]", "true"}) {
    SCOPED_TRACE(moneda);
    const std::string entry = std::string(R"({"fuente":"oficial","moneda":)") + moneda + R"(,"promedio":36.5})";
    EXPECT_THROW(readOfficialRates(officialList(entry)), TypeFault);
  }
}

// --- the parallel dollar and the P2P prices --------------------------------

TEST(ParaleloRate, ReadsPromedioOfAnObjectOnly) {
  EXPECT_EQ(readParaleloRate(R"({"fuente":"paralelo","nombre":"Paralelo","promedio":41.25})"),
            table({{"MON", flat(41.25)}}));
  EXPECT_TRUE(readParaleloRate(R"({"promedio":"n/d"})").empty());
  EXPECT_TRUE(readParaleloRate("[" + paraleloEntry + "]").empty());
}

class P2pRate : public ::testing::TestWithParam<BodyCase> {};

TEST_P(P2pRate, FallsBackToTheOtherSide) { EXPECT_EQ(readP2pRate(GetParam().body, "USDT"), GetParam().rates); }

RateTable usdt(Rate rate) { return table({{"USDT", rate}}); }

INSTANTIATE_TEST_SUITE_P(
    Prices, P2pRate,
    ::testing::Values(
        BodyCase{"BothSides", R"({"ask":40,"bid":38})", usdt({40, 38, 39})},
        BodyCase{"AsTheAggregatorSendsIt", R"({"ask":"40","totalAsk":40.1,"bid":38,"totalBid":37.9,"time":1700000000})",
                 usdt({40, 38, 39})},
        BodyCase{"AskAlone", R"({"ask":40})", usdt({40, 40, 40})},
        BodyCase{"BidAloneAsString", R"({"bid":"38.5"})", usdt({38.5, 38.5, 38.5})},
        BodyCase{"AskZero", R"({"ask":0,"bid":41})", usdt({41, 41, 41})},
        BodyCase{"EmptyObjectStillARate", "{}", usdt({0, 0, 0})},
        BodyCase{"BothNegative", R"({"ask":-3,"bid":-5})", usdt({-5, -3, -3})},
        BodyCase{"UnreadableSides", R"({"ask":"40,5","bid":null})", usdt({0, 0, 0})},
        // NaN > 0 is false: the other side takes its place.
        BodyCase{"NaNAsk", R"({"ask":"NaN","bid":38})", usdt({38, 38, 38})},
        BodyCase{"NumberInsteadOfObject", "42", {}}, BodyCase{"ArrayInsteadOfObject", R"([{"ask":40}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(P2pRate, FillsTheCodeItIsGiven) {
  EXPECT_EQ(readP2pRate(R"({"ask":120000.5,"bid":"119000.5"})", "ETH"),
            table({{"ETH", {120000.5, 119000.5, 119500.5}}}));
}

}  // namespace
}  // namespace orvanta
