#include "core/calc/expression_evaluator.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orvanta {

namespace {

// Parentheses open at one time. Signs are folded into a parity bit and cost
// nothing, so a run of any length of "-" is fine; only parentheses need a
// saved frame. Deeper input gives no value rather than growing without bound.
constexpr std::size_t kMaxDepth = 1000;

// Normalised text plus its closing parentheses fits in twice the input (every
// replacement keeps or shrinks the length, and there are at most as many
// closers as characters), so short inputs never touch the heap.
constexpr std::size_t kInlineBuffer = 256;

// Byte length of a white-space character that starts at p, or 0. The set is
// the one a Unicode-aware trim uses: ASCII controls 9 to 13, the space, NEL,
// no-break space, the U+2000 block of spaces, the line and paragraph
// separators, the narrow and medium mathematical spaces, the ideographic
// space and the byte-order mark.
std::size_t whiteSpaceAt(const unsigned char* p, const unsigned char* end) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  const unsigned char c = p[0];
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && left >= 2) return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  if (c == 0xE1) return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
  if (c == 0xE2) {
    if (p[1] == 0x80) {
      const unsigned char t = p[2];
      return ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) ? 3 : 0;
    }
    return (p[1] == 0x81 && p[2] == 0x9F) ? 3 : 0;
  }
  if (c == 0xE3) return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
  if (c == 0xEF) return (p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
  return 0;
}

// Byte length of a white-space character that ends just before p, or 0.
// Lead bytes never occur as continuation bytes, so matching the whole
// encoding backwards finds a character boundary in valid UTF-8.
std::size_t whiteSpaceBefore(const unsigned char* begin, const unsigned char* p) {
  const std::size_t avail = static_cast<std::size_t>(p - begin);
  for (std::size_t len = 1; len <= 3 && len <= avail; ++len) {
    if (whiteSpaceAt(p - len, p) == len) return len;
  }
  return 0;
}

// Writes the normalised form of `in` to `out` (room for in.size() bytes) and
// returns its length. Trimming the input first gives the same text as
// trimming the result: none of the replacements produces or consumes white
// space other than the deleted spaces, which trimming would remove anyway.
// Doing it first means deleting inner spaces can never glue stray bytes into
// a white-space character at the ends.
std::size_t normalizeInto(std::string_view in, char* out) {
  auto* begin = reinterpret_cast<const unsigned char*>(in.data());
  auto* end = begin + in.size();
  while (begin < end) {
    const std::size_t n = whiteSpaceAt(begin, end);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t n = whiteSpaceBefore(begin, end);
    if (n == 0) break;
    end -= n;
  }

  char* o = out;
  for (const unsigned char* p = begin; p < end; ++p) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c == ' ') continue;
      *o++ = c == ',' ? '.' : static_cast<char>(c);
      continue;
    }
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left >= 2) {
      // U+00B7 middle dot, U+00D7 multiplication sign, U+00F7 division sign.
      if ((c == 0xC2 && p[1] == 0xB7) || (c == 0xC3 && p[1] == 0x97)) {
        *o++ = '*';
        ++p;
        continue;
      }
      if (c == 0xC3 && p[1] == 0xB7) {
        *o++ = '/';
        ++p;
        continue;
      }
    }
    if (left >= 3 && c == 0xE2) {
      // U+2212 minus sign, U+2013 en dash, U+2014 em dash.
      if ((p[1] == 0x88 && p[2] == 0x92) || (p[1] == 0x80 && (p[2] == 0x93 || p[2] == 0x94))) {
        *o++ = '-';
        p += 2;
        continue;
      }
    }
    *o++ = static_cast<char>(c);
  }
  return static_cast<std::size_t>(o - out);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isTrailingOp(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '.'; }

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads digits ["." digits] at p. A number may neither start nor end with the
// point. Its value is the double nearest to the decimal value, ties to even.
bool readNumber(const char*& p, const char* end, double& value) {
  const char* const start = p;
  std::uint64_t mantissa = 0;
  int significant = 0;  // digits from the first non-zero one
  bool nonZeroInteger = false;
  for (; p != end && isDigit(*p); ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    nonZeroInteger |= d != 0;
    if (significant < 19) mantissa = mantissa * 10 + d;
    if (mantissa != 0) ++significant;
  }
  if (p == start) return false;
  int fractionDigits = 0;
  if (p != end && *p == '.') {
    if (p + 1 == end || !isDigit(p[1])) return false;
    for (++p; p != end && isDigit(*p); ++p) {
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (significant < 19) mantissa = mantissa * 10 + d;
      if (mantissa != 0) ++significant;
      ++fractionDigits;
    }
  }

  // Both operands exact and one correctly rounded division: the result is
  // the nearest double. This covers nearly everything a person types.
  if (significant <= 19 && mantissa <= (std::uint64_t{1} << 53) && fractionDigits <= 22) {
    value = static_cast<double>(mantissa);
    if (fractionDigits > 0) value /= kPow10[fractionDigits];
    return true;
  }

  // libstdc++ reads any number of digits correctly rounded. Out of range it
  // leaves the value alone; with no exponent, that is an overflow when the
  // integer part is non-zero and an underflow to zero otherwise.
  const auto [ptr, ec] = std::from_chars(start, p, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    value = nonZeroInteger ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != p) {
    return false;
  }
  return true;
}

// What is pending at one level of parentheses while the operands to its right
// are still being read: the running sum and its operator, the running product
// and its operator, and the parity of the signs before the next operand.
struct Frame {
  double sum;
  double product;
  char addOp;  // '+', '-', or 0 before the first product
  char mulOp;  // '*', '/', or 0 before the first operand
  bool negate;
};

// Parses and evaluates in one left-to-right pass with an explicit stack, so
// the depth of the input never reaches the call stack. Operations happen in
// the same order as on a tree with left-associative "+ -" and "* /", so every
// rounding, negative zero, infinity and NaN comes out the same.
std::optional<double> parseAndEvaluate(std::string_view text) {
  Frame stack[kMaxDepth];
  std::size_t depth = 0;
  Frame cur{0.0, 0.0, 0, 0, false};
  const char* p = text.data();
  const char* const end = p + text.size();

  for (;;) {
    // Operand position: any number of signs, then a number or "(".
    while (p != end && (*p == '+' || *p == '-')) {
      cur.negate ^= *p == '-';
      ++p;
    }
    if (p == end) return std::nullopt;
    if (*p == '(') {
      if (depth == kMaxDepth) return std::nullopt;
      stack[depth++] = cur;
      cur = Frame{0.0, 0.0, 0, 0, false};
      ++p;
      continue;
    }
    double value;
    if (!readNumber(p, end, value)) return std::nullopt;

    // Operator position, after a complete operand; ")" delivers the value of
    // the group as an operand of the level below and stays here.
    for (;;) {
      if (cur.negate) value = -value;
      cur.negate = false;
      switch (cur.mulOp) {
        case '*': cur.product *= value; break;
        case '/': cur.product /= value; break;
        default: cur.product = value; break;
      }
      if (p == end) {
        if (depth != 0) return std::nullopt;
        const double result = cur.addOp == '+'   ? cur.sum + cur.product
                              : cur.addOp == '-' ? cur.sum - cur.product
                                                 : cur.product;
        if (!std::isfinite(result)) return std::nullopt;
        return result;
      }
      const char c = *p++;
      if (c == '*' || c == '/') {
        cur.mulOp = c;
        break;
      }
      // The first product is taken as it is: 0 + x would turn -0 into +0.
      const double sum = cur.addOp == '+'   ? cur.sum + cur.product
                         : cur.addOp == '-' ? cur.sum - cur.product
                                            : cur.product;
      if (c == '+' || c == '-') {
        cur.sum = sum;
        cur.addOp = c;
        cur.mulOp = 0;
        break;
      }
      if (c != ')' || depth == 0) return std::nullopt;
      cur = stack[--depth];
      value = sum;
    }
  }
}

}  // namespace

std::string ExpressionEvaluator::normalize(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  out.resize(normalizeInto(utf8, out.data()));
  return out;
}

bool ExpressionEvaluator::isBlank(std::string_view utf8) {
  auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  auto* const end = p + utf8.size();
  while (p < end) {
    const std::size_t n = whiteSpaceAt(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::optional<double> ExpressionEvaluator::evaluate(std::string_view utf8) {
  char inlineBuffer[kInlineBuffer];
  std::string heapBuffer;
  char* buffer = inlineBuffer;
  if (utf8.size() > kInlineBuffer / 2) {
    heapBuffer.resize(utf8.size() * 2);
    buffer = heapBuffer.data();
  }

  std::size_t length = normalizeInto(utf8, buffer);
  if (length == 0) return std::nullopt;

  std::size_t opening = 0;
  std::size_t closing = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = buffer[i];
    if (c == '(') {
      ++opening;
    } else if (c == ')') {
      ++closing;
    } else if (!isDigit(c) && c != '.' && c != '+' && c != '-' && c != '*' && c != '/' && c != ' ') {
      return std::nullopt;
    }
  }
  if (opening > closing) {
    std::memset(buffer + length, ')', opening - closing);
    length += opening - closing;
  }

  const std::string_view candidate(buffer, length);
  if (auto value = _tryEval(candidate)) return value;

  // One retry without the trailing operators and points. A candidate that
  // was just closed ends in ")", so nothing is removed and there is no retry.
  std::size_t kept = length;
  while (kept > 0 && isTrailingOp(buffer[kept - 1])) --kept;
  if (kept == 0 || kept == length) return std::nullopt;
  return _tryEval(candidate.substr(0, kept));
}

std::optional<double> ExpressionEvaluator::_tryEval(std::string_view candidate) {
  return parseAndEvaluate(candidate);
}

}  // namespace orvanta
