/*
 * Pins down the exact text that NumberFormatters::nf gives for a double: dots between groups of
 * three digits, a comma before the decimals, and one dash for NaN and the infinities. Magnitudes
 * below one get four decimals and the rest get two. Rows of Case feed a single parameterised test,
 * so a new example needs only a new row in the table whose rule it belongs to. The locale test
 * stands apart because it changes state shared by the whole process and has to put it back.
 */
#include "core/format/number_formatters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

namespace orvanta {
namespace {

// One row of a table. The expected text is compared byte for byte, so separators, sign and the
// number of decimals all count.
struct Case {
  const char* name;
  double value;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FormatTable : public ::testing::TestWithParam<Case> {};

TEST_P(FormatTable, WritesExpectedText) {
  const Case& c = GetParam();
  EXPECT_EQ(NumberFormatters::nf(c.value), c.text);
}

// GoogleTest appends this to the test's name, so every name must be unique within its table and
// use only letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// The UTF-8 bytes of U+2014, written as escapes so that the expected text does not depend on the
// encoding of the source.
const std::string kDash = "\xE2\x80\x94";

// The last two rows probe precision. 4503599627370495.5 lies just below 2^52, where neighbouring
// doubles are 0.5 apart, so it is the largest double with a fraction. Multiplying the whole value
// by 100 would need more than 53 bits and spoil the last digits, so the integer part has to be
// kept apart from the fraction.
INSTANTIATE_TEST_SUITE_P(Grouping, FormatTable,
                         ::testing::Values(Case{"ThreeDigits", 999, "999,00"},
                                           Case{"FourDigits", 1000, "1.000,00"},
                                           Case{"WithHalf", 1234.5, "1.234,50"},
                                           Case{"TwoDigits", 36.5, "36,50"},
                                           Case{"One", 1, "1,00"},
                                           Case{"SixDigits", 999999, "999.999,00"},
                                           Case{"Million", 1000000, "1.000.000,00"},
                                           Case{"MillionWithDecimals", 1234567.891, "1.234.567,89"},
                                           Case{"Negative", -1500.25, "-1.500,25"},
                                           Case{"TwoToThe53", 9007199254740992.0, "9.007.199.254.740.992,00"},
                                           Case{"LargestFractionalBinade", 4503599627370495.5,
                                                "4.503.599.627.370.495,50"}),
                         caseName);

// The number of decimals follows the magnitude before rounding: 0.99995 scales to 9999.5, rounds
// to 10000 and comes out as 1,0000, not 1,00. The sign is kept even when every digit rounds away,
// so -0.00001 and negative zero both give -0,0000.
INSTANTIATE_TEST_SUITE_P(BelowOne, FormatTable,
                         ::testing::Values(Case{"Half", 0.5, "0,5000"},
                                           Case{"Third", 1.0 / 3.0, "0,3333"},
                                           Case{"TwoThirds", 2.0 / 3.0, "0,6667"},
                                           Case{"PointThreeAndABit", 0.1 + 0.2, "0,3000"},
                                           Case{"JustBelowRoundUp", 0.999949, "0,9999"},
                                           Case{"RoundsToOneKeepsFourDecimals", 0.99995, "1,0000"},
                                           Case{"LargestBelowOne", 1.0 - DBL_EPSILON / 2, "1,0000"},
                                           Case{"Small", 0.000123, "0,0001"},
                                           Case{"HalfOfLastDigit", 0.00005, "0,0001"},
                                           Case{"BelowHalfOfLastDigit", 0.00004999, "0,0000"},
                                           Case{"Zero", 0.0, "0,0000"},
                                           Case{"NegativeZero", -0.0, "-0,0000"},
                                           Case{"TinyNegative", -0.00001, "-0,0000"},
                                           Case{"NegativeHalf", -0.5, "-0,5000"},
                                           Case{"SmallestSubnormal", 5e-324, "0,0000"}),
                         caseName);

// The fraction is scaled in double arithmetic, from the exact binary value.
INSTANTIATE_TEST_SUITE_P(Rounding, FormatTable,
                         ::testing::Values(Case{"BinaryBelowHalf", 1.005, "1,00"},
                                           Case{"BinaryBelowHalfAgain", 2.675, "2,67"},
                                           Case{"BinaryAboveHalf", -12.345, "-12,35"},
                                           Case{"ScalingRoundsUpToHalf", 1.115, "1,12"},
                                           Case{"ExactHalfAwayFromZero", 1.125, "1,13"},
                                           Case{"NegativeExactHalf", -2.5, "-2,50"},
                                           Case{"NegativeHalfAwayFromZero", -0.00125, "-0,0013"},
                                           Case{"CarryIntoGroups", 999.999, "1.000,00"},
                                           Case{"CarryIntoMillion", 999999.999, "1.000.000,00"},
                                           Case{"NoCarryJustBelow", 9.995, "9,99"}),
                         caseName);

// The dash replaces the sign as well as the digits, so negative NaN and minus infinity read the
// same as their positive forms.
INSTANTIATE_TEST_SUITE_P(NotANumber, FormatTable,
                         ::testing::Values(Case{"QuietNaN", std::numeric_limits<double>::quiet_NaN(), kDash},
                                           Case{"NegativeNaN", -std::numeric_limits<double>::quiet_NaN(), kDash},
                                           Case{"PlusInfinity", INFINITY, kDash},
                                           Case{"MinusInfinity", -INFINITY, kDash}),
                         caseName);

// From 2^63 up, where the integer part leaves the signed 64-bit range, the
// text is the exact integer value of the double, grouped, with ",00".
INSTANTIATE_TEST_SUITE_P(
    HugeMagnitudes, FormatTable,
    ::testing::Values(Case{"TwoToThe63", 0x1p63, "9.223.372.036.854.775.808,00"},
                      Case{"LargestBelowTwoToThe64", 0x1.fffffffffffffp63, "18.446.744.073.709.549.568,00"},
                      Case{"TwoToThe64", 0x1p64, "18.446.744.073.709.551.616,00"},
                      Case{"NegativeTwoToThe70", -0x1p70, "-1.180.591.620.717.411.303.424,00"},
                      Case{"TenToThe22", 1e22, "10.000.000.000.000.000.000.000,00"},
                      Case{"TenToThe23IsNotExact", 1e23, "99.999.999.999.999.991.611.392,00"},
                      Case{"LargestDouble", DBL_MAX,
                           "179.769.313.486.231.570.814.527.423.731.704.356.798.070.567.525.844.996.598.917.476.803."
                           "157.260.780.028.538.760.589.558.632.766.878.171.540.458.953.514.382.464.234.321.326.889."
                           "464.182.768.467.546.703.537.516.986.049.910.576.551.282.076.245.490.090.389.328.944.075."
                           "868.508.455.133.942.304.583.236.903.222.948.165.808.559.332.123.348.274.797.826.204.144."
                           "723.168.738.177.180.919.299.881.250.404.026.184.124.858.368,00"}),
    caseName);

// A global C++ locale with other separators must not leak into the text.
TEST(Format, IgnoresTheGlobalLocale) {
  // Under this facet a locale-aware stream would group digits in twos and write 1234567.89 as
  // 1,23,45,67.89, which differs from the expected text in every separator.
  struct Commas : std::numpunct<char> {
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\2"; }
  };
  // The new locale owns the facet and deletes it with its last reference, so there is no delete
  // here. The call returns the locale that was in force, which is needed to restore it.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Commas));
  const std::string text = NumberFormatters::nf(1234567.891);
  // Restoring comes before the expectation, so a failure is reported, and later tests run, under
  // the usual locale.
  std::locale::global(previous);
  EXPECT_EQ(text, "1.234.567,89");
}

}  // namespace
}  // namespace orvanta
