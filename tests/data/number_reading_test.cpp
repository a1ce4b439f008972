/*
 * Tests three static functions of RemoteRatesRepository through a probe that forwards to them: one
 * turns a JSON value into a number or nothing, one builds a Rate from a price object, one parses
 * text. The number and price tests run over tables of named cases, while the parsing test loops
 * over texts. The price cases rest on the number rules, since a side that gives no number is
 * treated like a missing one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "data/repositories/remote_rates_repository.h"

namespace orvanta {

struct RemoteRatesRepositoryProbe {
  static std::optional<double> asDouble(const nlohmann::json* value) { return RemoteRatesRepository::_asDouble(value); }
  static Rate p2pRate(const nlohmann::json& price) { return RemoteRatesRepository::_p2pRate(price); }
  static std::optional<nlohmann::json> parseJson(const QString& text) { return RemoteRatesRepository::_parseJson(text); }
};

namespace {

using nlohmann::json;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct NumberCase {
  const char* name;
  json value;
  // Empty where the value must not be read as a number.
  std::optional<double> number;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
  // raw contents.
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberReading : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReading, GivesANumberOrNothing) {
  const auto& c = GetParam();
  const auto got = RemoteRatesRepositoryProbe::asDouble(&c.value);
  // Both must agree on having a value before anything is dereferenced: after the early return
  // below, *c.number is known to exist.
  ASSERT_EQ(got.has_value(), c.number.has_value()) << c.value.dump();
  if (!got) return;
  // NaN is unequal to itself, so an equality check could not confirm it.
  if (std::isnan(*c.number)) {
    EXPECT_TRUE(std::isnan(*got));
  } else {
    EXPECT_EQ(*got, *c.number);
  }
}

// White space around a string's number is allowed, and the point may lead or trail but not stand
// alone. Spelling counts: NaN and Infinity are read, nan and inf are not. The string 1e400 gives
// infinity, not an error. An object gives nothing even when it holds a promedio, because only the
// value itself is looked at.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberReading,
    ::testing::Values(
        NumberCase{"Integer", 36, 36.0}, NumberCase{"Fraction", 36.5, 36.5},
        NumberCase{"NegativeInteger", -2, -2.0}, NumberCase{"HugeUnsigned", 18446744073709551615ULL, 18446744073709551615.0},
        NumberCase{"String", "39.10", 39.1}, NumberCase{"SignedString", "+1.5", 1.5},
        NumberCase{"NegativeString", "-0.25", -0.25}, NumberCase{"SpacesAround", " \t36.5 \n", 36.5},
        NumberCase{"Exponent", "3.65e1", 36.5}, NumberCase{"UpperExponentSigned", "365E-1", 36.5},
        NumberCase{"TrailingPoint", "36.", 36.0}, NumberCase{"LeadingPoint", ".5", 0.5},
        NumberCase{"NaN", "NaN", nan}, NumberCase{"SignedInfinity", "-Infinity", -inf},
        NumberCase{"PositiveInfinity", "+Infinity", inf}, NumberCase{"OverflowIsInfinity", "1e400", inf},
        NumberCase{"CommaDecimal", "36,5", std::nullopt}, NumberCase{"ThousandsSeparator", "1,000.5", std::nullopt},
        NumberCase{"Empty", "", std::nullopt}, NumberCase{"OnlySpaces", "   ", std::nullopt},
        NumberCase{"TrailingText", "36.5 Bs", std::nullopt}, NumberCase{"Hex", "0x10", std::nullopt},
        NumberCase{"LowerNan", "nan", std::nullopt}, NumberCase{"ShortInf", "inf", std::nullopt},
        NumberCase{"BareSign", "-", std::nullopt}, NumberCase{"BarePoint", ".", std::nullopt},
        NumberCase{"ExponentWithoutDigits", "1e", std::nullopt}, NumberCase{"InnerSpace", "3 6", std::nullopt},
        NumberCase{"DoubleSign", "--1", std::nullopt}, NumberCase{"Null", nullptr, std::nullopt},
        NumberCase{"Bool", true, std::nullopt}, NumberCase{"Array", json::array({1}), std::nullopt},
        NumberCase{"Object", json::object({{"promedio", 1}}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberReading, AbsenceGivesNothing) { EXPECT_EQ(RemoteRatesRepositoryProbe::asDouble(nullptr), std::nullopt); }

TEST(JsonReading, AnyTopLevelValueParsesAndEveryErrorIsNoValue) {
  EXPECT_EQ(RemoteRatesRepositoryProbe::parseJson(" 42 "), json(42));
  EXPECT_EQ(RemoteRatesRepositoryProbe::parseJson(R"("36.5")"), json("36.5"));
  // The literal null is a value, which every reader then ignores.
  EXPECT_EQ(RemoteRatesRepositoryProbe::parseJson("null"), json(nullptr));
  EXPECT_EQ(RemoteRatesRepositoryProbe::parseJson(QString::fromUtf8(u8R"({"nombre":"Dólar"})")),
            json({{"nombre", "Dólar"}}));
  const QString deep = QString("[").repeated(100000) + QString("]").repeated(100000);
  EXPECT_TRUE(RemoteRatesRepositoryProbe::parseJson(deep).has_value());
  // The bare number 1e400 makes the whole text fail here, whereas the string "1e400" in the cases
  // above parses and then reads as infinity.
  for (const char* bad : {"", "  ", "nul", "[1,]", "{\"a\":1}{}", "{'a':1}", "1e400", R"("\ud800")", "NaN",
                          "[1] x", "<html></html>", "\"open"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RemoteRatesRepositoryProbe::parseJson(QString::fromUtf8(bad)), std::nullopt);
  }
}

struct P2pCase {
  const char* name;
  json price;
  // The braces in the cases fill ask, bid and mid, in that order; the remaining fields keep their
  // defaults.
  Rate rate;

  friend void PrintTo(const P2pCase& c, std::ostream* os) { *os << c.name; }
};

class P2pRate : public ::testing::TestWithParam<P2pCase> {};

TEST_P(P2pRate, FallsBackToTheOtherSide) {
  const auto& c = GetParam();
  EXPECT_EQ(RemoteRatesRepositoryProbe::p2pRate(c.price), c.rate) << c.price.dump();
}

// A side that is not above zero takes the other side's value as it was read, not as already
// replaced. BothNegative shows it: ask -3 becomes -5 and bid -5 becomes -3, and mid is -3, not the
// mean -4. With both sides positive, mid is the mean: (40 + 38) / 2 = 39. When neither side can be
// read, all three are 0.
INSTANTIATE_TEST_SUITE_P(
    Prices, P2pRate,
    ::testing::Values(P2pCase{"BothSides", {{"ask", 40}, {"bid", 38}}, {40, 38, 39}},
                      P2pCase{"AskAlone", {{"ask", 40}}, {40, 40, 40}},
                      P2pCase{"BidAloneAsString", {{"bid", "38.5"}}, {38.5, 38.5, 38.5}},
                      P2pCase{"AskZero", {{"ask", 0}, {"bid", 41}}, {41, 41, 41}},
                      P2pCase{"Empty", json::object(), {0, 0, 0}},
                      P2pCase{"BothNegative", {{"ask", -3}, {"bid", -5}}, {-5, -3, -3}},
                      P2pCase{"UnreadableSides", {{"ask", "40,5"}, {"bid", nullptr}}, {0, 0, 0}},
                      // NaN > 0 is false: the other side takes its place.
                      P2pCase{"NaNAsk", {{"ask", "NaN"}, {"bid", 38}}, {38, 38, 38}},
                      P2pCase{"OtherKeysIgnored", {{"ask", 40}, {"bid", 38}, {"totalAsk", 1}}, {40, 38, 39}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta
