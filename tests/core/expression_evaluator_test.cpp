/*
 * Checks the evaluator from raw text to result, and its normalize step separately. Tables of short
 * expressions fix the grammar, the sign of zero, the closing of open parentheses and the second
 * try without trailing operators. Helpers then build exact decimal strings around the points where
 * rounding changes, to show that numbers are read correctly at great length. The last tests use
 * very long or deeply nested input, which must end in a result or in no value without exhausting
 * the stack.
 */
#include "core/calc/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvanta {
namespace {

using Result = std::optional<double>;

// Equal results, where zeros must also agree in sign.
::testing::AssertionResult sameResult(const Result& actual, const Result& expected) {
  // 17 significant digits tell two different doubles apart, and %g also shows the minus of a
  // negative zero.
  auto show = [](const Result& r) {
    if (!r) return std::string("no value");
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", *r);
    return std::string(text);
  };
  // `!actual` comes before the dereference, so two empty results count as equal without being
  // read. A NaN equals nothing, itself included, and would fail here whatever was expected.
  if (actual.has_value() == expected.has_value() &&
      (!actual || (*actual == *expected && std::signbit(*actual) == std::signbit(*expected)))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << show(actual) << ", expected " << show(expected);
}

struct Case {
  const char* name;
  // The raw text as typed, before normalization.
  std::string text;
  // Empty where the text must give no value.
  Result expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EvaluateTable : public ::testing::TestWithParam<Case> {};

TEST_P(EvaluateTable, GivesExpectedResult) {
  const Case& c = GetParam();
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(c.text), c.expected)) << "text: \"" << c.text << "\"";
}

// Shared by the suites below. GoogleTest needs these names to be unique within a suite and made of
// letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

const Result none = std::nullopt;

// Comma and point both mark decimals, so "1,000" is 1 and not a thousand. Plain spaces are deleted
// before parsing, which joins " 1 2 . 5 * 2 " into 12.5*2 = 25. Of the dashes only those listed
// become a minus; U+2012 stays in the text and makes it fail.
INSTANTIATE_TEST_SUITE_P(TypographicSignsAndComma, EvaluateTable,
                         ::testing::Values(Case{"MultiplicationSign", "100 \u00D7 3 + 980", 1280.0},
                                           Case{"MiddleDotAndComma", "1,5 \u00B7 2", 3.0},
                                           Case{"DivisionSign", "10 \u00F7 4", 2.5},
                                           Case{"MinusSign", "5 \u2212 3", 2.0},
                                           Case{"EmDash", "5 \u2014 3", 2.0},
                                           Case{"EnDash", "5 \u2013 3", 2.0},
                                           Case{"LeadingEmDashIsASign", "\u2014 5", -5.0},
                                           Case{"CommaIsAlwaysDecimal", "1,000", 1.0},
                                           Case{"TwoCommasFail", "1,2,3", none},
                                           Case{"SpacesVanishInsideNumbers", "1 000", 1000.0},
                                           Case{"SpacesEverywhere", " 1 2 . 5 * 2 ", 25.0},
                                           Case{"PointIsAlwaysDecimal", "1.000", 1.0},
                                           Case{"OtherDashIsRejected", "5 \u2012 3", none}),
                         caseName);

// MixedLevels runs 1 + 6 - 1 + 1 = 7, where 8/4/2 is (8/4)/2 = 1. In SumsRoundInOrder each addend
// is less than half the step from 1 to the next double, so both additions give 1 again. A division
// by zero gives no value, whether IEEE arithmetic makes it an infinity or a NaN.
INSTANTIATE_TEST_SUITE_P(Arithmetic, EvaluateTable,
                         ::testing::Values(Case{"SubtractionLeftToRight", "10-2-3", 5.0},
                                           Case{"DivisionLeftToRight", "12/4/3", 1.0},
                                           Case{"ProductsBeforeSums", "2*3+4*5", 26.0},
                                           Case{"MixedLevels", "1+2*3-8/4/2+1", 7.0},
                                           Case{"FractionalResult", "7/2", 3.5},
                                           Case{"BinaryRounding", "0.1+0.2", 0.30000000000000004},
                                           Case{"SumsRoundInOrder", "1+0.00000000000000005+0.00000000000000005", 1.0},
                                           Case{"Parentheses", "(1+2)*(3+4)", 21.0},
                                           Case{"NestedParentheses", "((2))*(((3)))", 6.0},
                                           Case{"LeadingZeros", "007", 7.0},
                                           Case{"DivisionByZero", "8/0", none},
                                           Case{"ZeroByZero", "0/0", none},
                                           Case{"NegativeDivisionByZero", "-1/0", none}),
                         caseName);

// A run of signs may stand before an operand, and each minus in it flips the sign: "-+-+-5" has
// three, so it gives -5. In "5--3" the first minus subtracts and the second negates. A times sign
// has no such use, so "5-*3" fails.
INSTANTIATE_TEST_SUITE_P(Signs, EvaluateTable,
                         ::testing::Values(Case{"TimesNegated", "5*-3", -15.0},
                                           Case{"MinusNegated", "5--3", 8.0},
                                           Case{"PlusNegated", "5+-3", 2.0},
                                           Case{"MinusPlus", "5-+3", 2.0},
                                           Case{"DoubleNegation", "--5", 5.0},
                                           Case{"TripleNegation", "---5", -5.0},
                                           Case{"MixedSigns", "-+-+-5", -5.0},
                                           Case{"NegatedFirstFactor", "-2*3", -6.0},
                                           Case{"UnaryPlus", "+5", 5.0},
                                           Case{"NegatedGroup", "-(2+3)*2", -10.0},
                                           Case{"DividedByNegatedGroup", "6/-(1+2)", -2.0},
                                           Case{"TwoTimesOperatorsFail", "5**3", none},
                                           Case{"TimesAfterSignFails", "5-*3", none},
                                           Case{"LeadingTimesFails", "*5", none}),
                         caseName);

// Negation must flip the sign bit: working out 0 - x instead would turn "-0" into plain 0. "-0-0"
// stays negative, while "-0+0" is positive, as IEEE addition has it in the usual rounding mode.
// The sign must also survive the closing of a parenthesis and the second try.
INSTANTIATE_TEST_SUITE_P(NegativeZero, EvaluateTable,
                         ::testing::Values(Case{"NegatedZero", "-0", -0.0},
                                           Case{"DoublyNegatedZero", "--0", 0.0},
                                           Case{"NegatedZeroGroup", "-(0)", -0.0},
                                           Case{"ZeroTimesNegative", "0*-1", -0.0},
                                           Case{"NegativeZeroMinusZero", "-0-0", -0.0},
                                           Case{"NegativeZeroPlusZero", "-0+0", 0.0},
                                           Case{"ClosedNegativeZero", "(-0", -0.0},
                                           Case{"RetriedNegativeZero", "-0.", -0.0},
                                           Case{"NegativeZeroDecimal", "-0,000", -0.0}),
                         caseName);

// Parentheses still open at the end are closed there: "(((1+2)*3" lacks two and gives 9. Nothing
// is added at the front, so "5)((" fails although its surplus would be easy to count. A number or
// group directly followed by another is an error, not a product.
INSTANTIATE_TEST_SUITE_P(ClosingParentheses, EvaluateTable,
                         ::testing::Values(Case{"OneOpen", "(2+3", 5.0},
                                           Case{"TwoOpen", "((5", 5.0},
                                           Case{"OpenAfterProduct", "(2+3)*(4", 20.0},
                                           Case{"ThreeOpenOneClosed", "(((1+2)*3", 9.0},
                                           Case{"OperatorInsideOpenGroup", "(5+", none},
                                           Case{"OpenAtEnd", "5+(", none},
                                           Case{"OnlyOpen", "(", none},
                                           Case{"EmptyPair", "()", none},
                                           Case{"EmptyPairAfterOperator", "5+()", none},
                                           Case{"SurplusClose", "5)", none},
                                           Case{"ClosedBeforeOpened", ")(", none},
                                           Case{"OrderNotRepaired", "5)((", none},
                                           Case{"ImplicitProductAfterNumber", "2(3)", none},
                                           Case{"ImplicitProductAfterGroup", "(2)(3)", none},
                                           Case{"NumberAfterGroup", "(2)3", none}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(TrailingOperatorRetry, EvaluateTable,
                         ::testing::Values(Case{"TrailingPlus", "12+", 12.0},
                                           Case{"TrailingTimesMinus", "12*-", 12.0},
                                           Case{"TrailingPoint", "5.", 5.0},
                                           Case{"TrailingSecondPoint", "1.2.", 1.2},
                                           Case{"LongTrailingRun", "7+-*/.+", 7.0},
                                           Case{"TrailingTypographicSign", "9 \u00D7", 9.0},
                                           Case{"OnlyPlus", "+", none},
                                           Case{"OnlyMinus", "-", none},
                                           Case{"OnlyPoint", ".", none},
                                           Case{"OnlyOperators", "*-", none},
                                           Case{"RetryDoesNotClose", "((2+3)*", none},
                                           Case{"RetriedTextStillInvalid", "1..2+", none},
                                           Case{"RetriedSurplusClose", "(5))+", none},
                                           Case{"LeadingPoint", ".5", none},
                                           Case{"TwoPoints", "1.2.3", none},
                                           Case{"DoublePoint", "1..2", none}),
                         caseName);

// Plain spaces are deleted everywhere, but a tab, line break or no-break space is only trimmed at
// the ends and is an error between characters. Exponents are refused, although strtod would take
// "1e3".
INSTANTIATE_TEST_SUITE_P(CharactersAndWhiteSpace, EvaluateTable,
                         ::testing::Values(Case{"Empty", "", none},
                                           Case{"OnlySpaces", "   ", none},
                                           Case{"OnlyWhiteSpace", "\t\u00A0\u3000", none},
                                           Case{"Letter", "3x4", none},
                                           Case{"Caret", "2^3", none},
                                           Case{"Percent", "50%", none},
                                           Case{"Exponent", "1e3", none},
                                           Case{"Underscore", "1_000", none},
                                           Case{"FullwidthDigit", "\uFF11+1", none},
                                           Case{"TabBetweenNumbers", "1\t2", none},
                                           Case{"TabBetweenOperands", "1+\t2", none},
                                           Case{"NoBreakSpaceInside", "1\u00A0000", none},
                                           Case{"NewlineInside", "1+\n2", none},
                                           Case{"TabAround", "\t2+3\t", 5.0},
                                           Case{"NoBreakSpaceAround", "\u00A02+3\u00A0", 5.0},
                                           Case{"MixedWhiteSpaceAround", "\n\u2003 \uFEFF2+3\u3000\r\u202F", 5.0}),
                         caseName);

// Every character that counts as white space at the ends, alone on each side.
TEST(EvaluateWhiteSpace, EachTrimmedCharacterAtEitherEnd) {
  const std::vector<std::string> trimmed = {
      "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
      "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
      "\u202F", "\u205F", "\u3000", "\uFEFF"};
  for (const std::string& ws : trimmed) {
    // These characters cannot be seen in a log, so the trace gives their length and, in
    // hexadecimal, their last byte. The cast through unsigned char keeps a byte of 0x80 or more
    // from turning into a negative number.
    SCOPED_TRACE(::testing::Message() << "white space of " << ws.size() << " bytes: " << std::hex
                                      << static_cast<int>(static_cast<unsigned char>(ws.back())));
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(ws + "6/4"), 1.5));
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("6/4" + ws), 1.5));
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(ws + ws + "-1" + ws + ws), -1.0));
    // The plain space is left out because it is deleted inside the text too: "6 /4" is still 1.5.
    if (ws != " ") {
      EXPECT_EQ(ExpressionEvaluator::evaluate("6" + ws + "/4"), std::nullopt);
    }
  }
  // Neither a zero-width space nor the Mongolian vowel separator is trimmed.
  EXPECT_EQ(ExpressionEvaluator::evaluate("\u200B5"), std::nullopt);
  // No value comes back, because the separator stays in the text as an unknown character.
  EXPECT_EQ(ExpressionEvaluator::evaluate("5\u180E"), std::nullopt);
}

// Tests the cleaned text itself, which the evaluator's results show only indirectly.
TEST(Normalize, ReplacesSignsDeletesSpacesAndTrims) {
  EXPECT_EQ(ExpressionEvaluator::normalize("  100 \u00D7 3 + 980 "), "100*3+980");
  EXPECT_EQ(ExpressionEvaluator::normalize("10\u00F74\u00B72\u22121\u20141\u20131"), "10/4*2-1-1-1");
  // The inner space is deleted and the comma becomes a point, while the tab and the no-break space
  // go as white space at the ends.
  EXPECT_EQ(ExpressionEvaluator::normalize("\t1 ,5\u00A0"), "1.5");
  // normalize does not judge the text: two points come out as they are, and the number is refused
  // later.
  EXPECT_EQ(ExpressionEvaluator::normalize("1,2,3"), "1.2.3");
  EXPECT_EQ(ExpressionEvaluator::normalize(" \u3000 "), "");
}

// What normalize does not know it must pass on. Dropping such a character would turn "1", no-break
// space, "2" into 12 instead of an error.
TEST(Normalize, KeepsInnerWhiteSpaceAndUnknownCharacters) {
  EXPECT_EQ(ExpressionEvaluator::normalize("a\tb"), "a\tb");
  EXPECT_EQ(ExpressionEvaluator::normalize("1\u00A02"), "1\u00A02");
  EXPECT_EQ(ExpressionEvaluator::normalize(" x\u2012y% "), "x\u2012y%");
}

TEST(Normalize, TrimsAfterReplacing) {
  // A replaced dash is no longer white space or anything else to trim.
  EXPECT_EQ(ExpressionEvaluator::normalize("\u2014 5 \u2013"), "-5-");
  // Spaces between white space at an end disappear along with it.
  EXPECT_EQ(ExpressionEvaluator::normalize("\t \t5 \u00A0 "), "5");
}

// Exact decimal expansion of mantissa * 2^exponent, as a plain digit string
// with a point when there is a fraction.
std::string exactDecimal(std::uint64_t mantissa, int exponent) {
  // Whole-number arithmetic in blocks of nine digits, because a double could not hold the hundreds
  // of digits needed.
  std::vector<std::uint32_t> limbs;  // base 10^9, least significant first
  for (std::uint64_t m = mantissa; m != 0; m /= 1000000000) limbs.push_back(static_cast<std::uint32_t>(m % 1000000000));
  // A zero mantissa yields no limb, yet limbs.back() below needs one.
  if (limbs.empty()) limbs.push_back(0);
  // Multiplies the whole number in place, from the lowest limb up. The factor is 2 or 5, so each
  // product stays below 5 * 10^9 + 5 and the carry is at most 4: 64 bits are ample, and one new
  // limb at the top is enough.
  auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t v = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000);
      carry = v / 1000000000;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  };
  // Only one of the two loops runs, depending on the sign of the exponent.
  for (int i = 0; i < exponent; ++i) multiply(2);
  for (int i = 0; i < -exponent; ++i) multiply(5);  // m * 2^-e = m * 5^e / 10^e
  // The top limb is written without padding, so the text has no needless leading zeros.
  std::string digits = std::to_string(limbs.back());
  for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
    std::string part = std::to_string(*it);
    // Lower limbs need their zeros: the limbs 5 and 1, lowest first, mean 1000000005 and not 15.
    digits += std::string(9 - part.size(), '0') + part;
  }
  if (exponent >= 0) return digits;
  const auto fraction = static_cast<std::size_t>(-exponent);
  // Puts at least one digit before the point, since the evaluator refuses ".5". For 1 * 2^-3 the
  // digits are "125" with three of them fractional, so one zero goes in front and the result is
  // "0.125".
  if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
  digits.insert(digits.size() - fraction, ".");
  return digits;
}

// The point halfway between a positive finite double and the next one up.
std::string midpointAbove(double x) {
  int exponent;
  // Splits x into a fraction from 0.5 up to but not including 1, times 2^exponent.
  const double fraction = std::frexp(x, &exponent);
  std::uint64_t mantissa;
  // Below DBL_MIN the doubles lie 2^-1074 apart whatever their size, so the mantissa is simply x
  // counted in those steps.
  if (x < DBL_MIN) {
    mantissa = static_cast<std::uint64_t>(std::ldexp(x, 1074));
    exponent = -1074;
  } else {
    // Scaled by 2^53 the fraction is a whole number, so the cast loses nothing, and the exponent
    // goes down by as much to keep the value.
    mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
  }
  // Half a step above m * 2^e is (2m + 1) * 2^(e-1). For 1.0, m is 2^52 and e is -52, which gives
  // 1 + 2^-53. The odd mantissa has at most 54 bits and fits.
  return exactDecimal(2 * mantissa + 1, exponent - 1);
}

// The smallest change that moves a decimal string down: the last digit
// lowered, then a long run of nines.
std::string justBelow(std::string s) {
  // Works from the right as in written subtraction: zeros become nines while the borrow moves on,
  // and the point is stepped over. "100" becomes "099" and then gets its nines. The string must
  // hold a digit other than zero, or the loop would run past its start.
  std::size_t i = s.size();
  while (s[--i] == '0' || s[i] == '.') {
    if (s[i] == '0') s[i] = '9';
  }
  --s[i];
  // A whole number needs a point first, or the nines would make it longer and so larger.
  return s + (s.find('.') == std::string::npos ? "." : "") + std::string(60, '9');
}

// The value grows only by a 1 after 300 more zeros. A reader that drops digits beyond some length
// would take it for the exact midpoint and round to even instead of up.
std::string justAbove(const std::string& s) {
  return s + (s.find('.') == std::string::npos ? "." : "") + std::string(300, '0') + "1";
}

// For each sample the exact midpoint must go to the even neighbour, a trace more to the upper one
// and a trace less to the lower one.
TEST(EvaluateNumbers, HalfwayCasesRoundToEvenAtAnyLength) {
  // Samples with even and odd mantissas, so that ties go down in some cases and up in others,
  // along with the smallest normal and the smallest subnormal number. The last one is the double
  // before DBL_MAX, so its upper neighbour is still finite.
  const double samples[] = {1.0, 0.1, 0.3, 123.456, 9007199254740992.0, 9007199254740994.0, 1e23,
                            4503599627370497.0, DBL_MIN, 5e-324, 1.7976931348623155e308};
  for (double x : samples) {
    const double next = std::nextafter(x, INFINITY);
    const std::string mid = midpointAbove(x);
    SCOPED_TRACE(::testing::Message() << "between " << x << " and the next double; " << mid.size() << " digits");
    std::uint64_t bits;
    // Copies the bytes to get at the bit pattern, since reading a double through an integer
    // pointer is undefined behaviour.
    std::memcpy(&bits, &x, sizeof bits);
    // The lowest bit of the pattern is the lowest bit of the mantissa. It differs between
    // neighbouring doubles, so exactly one of the two is even.
    const double even = (bits & 1) == 0 ? x : next;
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(mid), even));
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(justAbove(mid)), next));
    EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(justBelow(mid)), x));
  }
}

TEST(EvaluateNumbers, OverflowAndUnderflowBoundaries) {
  EXPECT_EQ(ExpressionEvaluator::evaluate(std::string(400, '9')), std::nullopt);
  // 10^309 lies above DBL_MAX, about 1.8 * 10^308, while 10^308 on the next line still fits.
  EXPECT_EQ(ExpressionEvaluator::evaluate("1" + std::string(309, '0')), std::nullopt);
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("1" + std::string(308, '0')), 1e308));
  // 2^53 - 1 times 2^971 is DBL_MAX itself, written out in full.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(exactDecimal(0x1FFFFFFFFFFFFF, 971)), DBL_MAX));
  // Halfway between DBL_MAX and 2^1024 rounds to even, which is infinity.
  const std::string overflowEdge = exactDecimal(0x3FFFFFFFFFFFFF, 970);
  // The value is (2^54 - 1) * 2^970, or 2^1024 - 2^970. It reads as infinity, which as a final
  // result means no value.
  EXPECT_EQ(ExpressionEvaluator::evaluate(overflowEdge), std::nullopt);
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(justBelow(overflowEdge)), DBL_MAX));
  // Halfway between 0 and the smallest subnormal rounds to even, which is 0.
  const std::string underflowEdge = exactDecimal(1, -1075);
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(underflowEdge), 0.0));
  // The least excess over 2^-1075 must already round up to the smallest subnormal, 2^-1074.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(justAbove(underflowEdge)), 5e-324));
  // Far too small for a double, so it becomes zero but keeps its minus.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("-0." + std::string(400, '0') + "1"), -0.0));
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("0." + std::string(400, '0')), 0.0));
}

// A number too large to hold becomes infinity and is not refused at once; only the final result
// has to be finite. 1 divided by infinity is therefore 0, whereas infinity minus infinity and
// infinity times 0 are NaN and give no value.
TEST(EvaluateNumbers, InfiniteOperandStillTakesPartInArithmetic) {
  const std::string huge(400, '9');
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("1/" + huge), 0.0));
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("-1/" + huge), -0.0));
  EXPECT_EQ(ExpressionEvaluator::evaluate(huge + "-" + huge), std::nullopt);
  EXPECT_EQ(ExpressionEvaluator::evaluate(huge + "*0"), std::nullopt);
}

// Short numbers take a different road from long ones; both must agree with
// the C library's correctly rounded strtod.
TEST(EvaluateNumbers, AgreesWithStrtodOnRandomDecimals) {
  // With a fixed seed the same texts come back on the next run with the same standard library, so
  // a failure can be repeated.
  std::mt19937_64 random(20240611);
  // Up to 26 digits on each side of the point, well past the 19 or so that a 64-bit integer can
  // hold.
  std::uniform_int_distribution<int> length(1, 26);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int integerDigits = length(random);
    for (int i = 0; i < integerDigits; ++i) text += static_cast<char>('0' + digit(random));
    // One text in three has no point and stays a whole number.
    if (n % 3 != 0) {
      text += '.';
      // At least one digit follows the point; a bare point at the end would only be accepted by
      // the second try.
      const int fractionDigits = length(random);
      for (int i = 0; i < fractionDigits; ++i) text += static_cast<char>('0' + digit(random));
    }
    SCOPED_TRACE(text);
    // ASSERT ends the test at the first mismatch, so a general error does not print thousands of
    // messages. strtod follows the C locale for its decimal point, which is "." unless the program
    // changes it.
    ASSERT_TRUE(sameResult(ExpressionEvaluator::evaluate(text), std::strtod(text.c_str(), nullptr)));
  }
}

// One nested call per sign would exhaust the stack here. An even number of minuses cancels out and
// an odd one leaves a single minus, also in front of a zero. Signs without an operand give no
// value.
TEST(EvaluateDepth, MillionsOfSignsAreFolded) {
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(std::string(1000000, '-') + "5"), 5.0));
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(std::string(999999, '-') + "5"), -5.0));
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(std::string(1000000, '-') + "0"), 0.0));
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("2*" + std::string(1000001, '+') + "3"), 6.0));
  EXPECT_EQ(ExpressionEvaluator::evaluate(std::string(1000000, '+')), std::nullopt);
}

TEST(EvaluateDepth, ParenthesesUpToOneThousandDeep) {
  // Repeats `open` and ends with 7, leaving the parentheses unclosed, so that the evaluator has to
  // close them unless the caller adds them.
  auto nested = [](std::size_t depth, const std::string& open) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    return text + "7";
  };
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(nested(1000, "(")), 7.0));
  // An odd number of negations, hence -7. The signs in front of the groups do not count towards
  // the depth.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(nested(999, "-(")), -7.0));
  // Each of the 1000 levels adds 1 to the innermost 7, which makes 1007.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(nested(1000, "1+(") + std::string(1000, ')')), 1007.0));
  // One level past the limit gives no value; the far deeper texts below must end the same way and
  // not crash.
  EXPECT_EQ(ExpressionEvaluator::evaluate(nested(1001, "(")), std::nullopt);
  EXPECT_EQ(ExpressionEvaluator::evaluate(nested(1000000, "(")), std::nullopt);
  EXPECT_EQ(ExpressionEvaluator::evaluate(nested(500000, "-(") + std::string(500000, ')')), std::nullopt);
  // A failure deep inside leaves nothing behind for the next call.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate("(1+2"), 3.0));
  // The open parenthesis of the call before must not be left over to match this one.
  EXPECT_EQ(ExpressionEvaluator::evaluate("1)"), std::nullopt);
}

TEST(EvaluateLength, LongFlatSumsAndHeapSizedInput) {
  std::string sum = "0";
  // A long chain on one level must not count as depth. Whole numbers this small add up exactly, so
  // the expected sum is exact too.
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(sum), 100000.0));
  // Long enough to leave the inline buffer, with typographic signs to shrink.
  std::string text;
  // Opens 200 groups and closes none, so the end of the text has to supply 200 parentheses.
  for (int i = 0; i < 200; ++i) text += "2 \u00D7 (";
  text += "1 \u2212 3";
  // The innermost group is 1 - 3 = -2, doubled 200 times: -2^201, which a double holds exactly.
  EXPECT_TRUE(sameResult(ExpressionEvaluator::evaluate(text), std::ldexp(-1.0, 201)));
}

}  // namespace
}  // namespace orvanta
