#include "core/format/number_formatters.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace orvanta {

namespace {

constexpr char kEmDash[] = "\xE2\x80\x94";

// Writes `digits` (most significant first) with a "." between every group of
// three counted from the right.
char* writeGrouped(char* out, const char* digits, std::size_t count) {
  std::size_t head = count % 3;
  if (head == 0) head = 3;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == head || (i > head && (i - head) % 3 == 0)) *out++ = '.';
    *out++ = digits[i];
  }
  return out;
}

// Writes i in decimal with grouping, right to left.
char* writeGrouped(char* end, std::uint64_t i) {
  int inGroup = 0;
  do {
    if (inGroup == 3) {
      *--end = '.';
      inGroup = 0;
    }
    *--end = static_cast<char>('0' + i % 10);
    i /= 10;
    ++inGroup;
  } while (i != 0);
  return end;
}

// A finite magnitude below 2^64 with `decimals` (2 or 4) after the comma.
// The decimals are decided on the exact binary value: m - floor(m) is exact,
// and only the scaling by 10^d rounds.
std::string writeFixed(double magnitude, bool negative, int decimals) {
  const std::uint64_t unit = decimals == 4 ? 10000 : 100;
  const double whole = std::floor(magnitude);
  const double scaled = (magnitude - whole) * static_cast<double>(unit);
  auto fraction = static_cast<std::uint64_t>(scaled);
  if (scaled - static_cast<double>(fraction) >= 0.5) ++fraction;  // halves away from zero
  auto integer = static_cast<std::uint64_t>(whole);
  if (fraction == unit) {
    // Only possible when there was a fraction, hence below 2^52: no overflow.
    ++integer;
    fraction = 0;
  }

  // Sign, up to 20 digits with 6 separators, comma and 4 decimals.
  char text[32];
  char* const end = text + sizeof text;
  char* p = end;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  *--p = ',';
  p = writeGrouped(p, integer);
  if (negative) *--p = '-';
  return std::string(p, static_cast<std::size_t>(end - p));
}

}  // namespace

// Magnitudes of 2^64 and more (every such double is an integer) are written
// as the exact integer value of the double, grouped, with ",00": the digits
// are the true binary value, not a shortest-decimal or rounded form, so
// 2^70 reads 1.180.591.620.717.411.303.424,00. The same holds below 2^64,
// where the integer part fits a uint64_t and is written directly.
std::string NumberFormatters::nf(double value) {
  if (!std::isfinite(value)) return kEmDash;

  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  if (magnitude >= 0x1p64) {
    char digits[320];  // DBL_MAX has 309 integer digits
    const char* end = std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    char text[1 + 320 + 320 / 3 + 3];
    char* o = text;
    if (negative) *o++ = '-';
    o = writeGrouped(o, digits, count);
    *o++ = ',';
    *o++ = '0';
    *o++ = '0';
    return std::string(text, static_cast<std::size_t>(o - text));
  }

  return writeFixed(magnitude, negative, magnitude < 1.0 ? 4 : 2);
}

std::string NumberFormatters::percent(double value) {
  if (!std::isfinite(value)) return kEmDash;
  const double magnitude = std::fabs(value);
  // From 2^64 on, a double has no fraction: nf's whole-number form.
  if (magnitude >= 0x1p64) return nf(value);
  return writeFixed(magnitude, std::signbit(value), 2);
}

}  // namespace orvanta
