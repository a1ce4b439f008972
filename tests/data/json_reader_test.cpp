/*
 * Checks readJson against nlohmann's parser and against lists of texts to accept or refuse. An
 * accepted text must give the same value and type as json::parse; a refused one must give no value
 * and no exception. The one difference shown is a number too large for a double, which becomes
 * infinity while the rest of the document is kept. Nesting hundreds of thousands deep has to work
 * as well.
 */
#include "data/repositories/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvanta {
namespace {

using nlohmann::json;

// Wherever nlohmann's own parser accepts a text, ours gives the same value.
TEST(JsonReader, AgreesWithNlohmannOnValidText) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  for (const std::string& text : std::vector<std::string>{" 42 ", "-0", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775809", "36.5", "1E2",
        "0.5e-3", "\"36.5\"", "null", "true", "false", "[]", "{}", " [ 1 , [ ] , { } ] ",
        R"({"a":1,"b":[true,null,"x"],"c":{"d":-2.5}})", R"({"a":1,"a":{"b":2}})",
        R"("\" \\ \/ \b \f \n \r \t \u00f3 \u20AC \ud83d\ude00 \u0000")", "\"D\xC3\xB3lar \xF0\x9F\x98\x80\"",
        "\xEF\xBB\xBF{\"bom\":1}", "1e-400", deep}) {
    SCOPED_TRACE(text.substr(0, 60));
    const json expected = json::parse(text);
    const auto got = readJson(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected);
    // nlohmann compares numbers of different types by value, so equality alone would let a float
    // pass for an integer. 18446744073709551616, one past the unsigned 64-bit range, has to come
    // out as a float.
    EXPECT_EQ(got->type(), expected.type());
  }
}

TEST(JsonReader, RejectsWhatIsNotOneJsonValue) {
  // The explicit length 4 keeps the NUL byte after [1], which must count as text after the value.
  for (const std::string& text : std::vector<std::string>{"", "  ", "nul", "True", "[1,]", "[,1]", "[1 2]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"a\":1}{}",
        "{'a':1}", "01", "+1", "1.", ".5", "1e", "-", "0x10", "NaN", "Infinity", "[1] x", "\"open",
        R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\x")", R"("\u12G4")", "\"tab\there\"",
        "\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\xFF", "[", "{\"a\":[}", std::string("[1]\0", 4),
        "<html></html>"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readJson(text), std::nullopt);
  }
}

// nlohmann refuses these whole documents; here only the number is spoilt.
TEST(JsonReader, NumbersBeyondTheDoubleRangeAreInfiniteNotFatal) {
  // The third element is a 1 and 400 zeros: an overflow without any exponent.
  const auto got = readJson(R"([1e400, -1E+400, 1)" + std::string(400, '0') + R"(, 36.5])");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[0].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ((*got)[1].get<double>(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ((*got)[2].get<double>(), std::numeric_limits<double>::infinity());
  EXPECT_EQ((*got)[3].get<double>(), 36.5);
}

TEST(JsonReader, NestingAsDeepAsMemoryAllows) {
  const std::string deep = std::string(200000, '[') + "{\"a\":" + std::string(200000, '[') +
                           std::string(200000, ']') + "}" + std::string(200000, ']');
  EXPECT_TRUE(readJson(deep).has_value());
  // Running out of text at depth 200000 must also end in no value.
  EXPECT_FALSE(readJson(std::string(200000, '[')).has_value());
}

}  // namespace
}  // namespace orvanta
