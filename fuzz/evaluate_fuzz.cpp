// Fuzzes the evaluator against its invariants and against a plain recursive
// reader of the same language: any disagreement, crash or sanitizer report
// aborts the run.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/calc/expression_evaluator.h"
#include "core/format/number_formatters.h"

namespace orvanta {
namespace {

// Recursion here is fine: the reference only sees short inputs.
class Reference {
 public:
  // Only pointers into the text are kept, so the caller's buffer must outlive the reader.
  explicit Reference(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  // Good for one call, since the position is not rewound. Only the final result is tested for
  // being finite: in "1/(1/0)" the inner infinity is divided away and the value is 0.
  std::optional<double> value() {
    double v;
    if (!sum(v) || _p != _end) return std::nullopt;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }

 private:
  // Looping instead of recursing on the right makes equal operators group from the left: "8-3-2"
  // is 5, then 3.
  bool sum(double& v) {
    if (!product(v)) return false;
    while (_p != _end && (*_p == '+' || *_p == '-')) {
      const char op = *_p++;
      double r;
      if (!product(r)) return false;
      v = op == '+' ? v + r : v - r;
    }
    return true;
  }

  bool product(double& v) {
    if (!signedOperand(v)) return false;
    while (_p != _end && (*_p == '*' || *_p == '/')) {
      const char op = *_p++;
      double r;
      if (!signedOperand(r)) return false;
      v = op == '*' ? v * r : v / r;
    }
    return true;
  }

  // Signs bind tighter than * and / and may be stacked: "2*--3" is 6. Negating zero yields -0,
  // which same() tells apart from 0.
  bool signedOperand(double& v) {
    if (_p != _end && (*_p == '+' || *_p == '-')) {
      const char op = *_p++;
      if (!signedOperand(v)) return false;
      if (op == '-') v = -v;
      return true;
    }
    return primary(v);
  }

  bool primary(double& v) {
    if (_p != _end && *_p == '(') {
      ++_p;
      if (!sum(v) || _p == _end || *_p != ')') return false;
      ++_p;
      return true;
    }
    const char* start = _p;
    while (_p != _end && *_p >= '0' && *_p <= '9') ++_p;
    if (_p == start) return false;
    if (_p != _end && *_p == '.') {
      ++_p;
      const char* fraction = _p;
      while (_p != _end && *_p >= '0' && *_p <= '9') ++_p;
      // A point needs digits on both sides, so ".5" is refused here, and "5." too until
      // referenceEvaluate drops its trailing point.
      if (_p == fraction) return false;
    }
    v = std::strtod(std::string(start, _p).c_str(), nullptr);  // correctly rounded in glibc
    return true;
  }

  const char* _p;
  const char* _end;
};

std::optional<double> referenceEvaluate(std::string_view typed) {
  std::string text = ExpressionEvaluator::normalize(typed);
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789.+-*/() ") != std::string::npos) return std::nullopt;
  const auto opening = std::count(text.begin(), text.end(), '(');
  const auto closing = std::count(text.begin(), text.end(), ')');
  // Missing closers are supplied: "2*(3+4" becomes "2*(3+4)", 14. Surplus closers stay, and the
  // reader then refuses the text.
  if (opening > closing) text.append(static_cast<std::size_t>(opening - closing), ')');
  if (auto v = Reference(text).value()) return v;
  // A second try without trailing operators and points: "12+*" is read as "12". Closers were added
  // first, so "(2+" ends in ")" and nothing is cut from it; with kept equal to the size there is
  // no second try.
  const std::size_t kept = text.find_last_not_of("+-*/.") + 1;  // npos + 1 == 0
  if (kept == 0 || kept == text.size()) return std::nullopt;
  return Reference(std::string_view(text).substr(0, kept)).value();
}

// Checks lead bytes and the count of continuation bytes: 0xE2 0x80 0x94 is taken as one step of
// three, while a stray 0x94 gives n = 0 and fails.
bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool same(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  // The sign bit is compared as well because 0.0 == -0.0 holds.
  return !a || (*a == *b && std::signbit(*a) == std::signbit(*b));
}

}  // namespace
}  // namespace orvanta

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  const std::optional<double> value = ExpressionEvaluator::evaluate(typed);

  if (value && !std::isfinite(*value)) std::abort();

  const std::string normal = ExpressionEvaluator::normalize(typed);
  // Normalising may replace or delete, but must never lengthen the text in bytes.
  if (normal.size() > typed.size()) std::abort();
  if (value && (normal.empty() || normal.find_first_not_of("0123456789.+-*/()") != std::string::npos)) std::abort();

  if (validUtf8(typed)) {
    // Normalising is idempotent, so evaluating the normalised text changes nothing.
    if (ExpressionEvaluator::normalize(normal) != normal) std::abort();
    if (!same(ExpressionEvaluator::evaluate(normal), value)) std::abort();
  }

  // Spaces at the ends are trimmed, inner ones deleted.
  if (!same(ExpressionEvaluator::evaluate(" " + std::string(typed) + " "), value)) std::abort();

  // The reference recurses for each bracket and sign, so the size cap bounds its stack depth. The
  // evaluator itself runs at every size.
  if (size <= 512 && !same(referenceEvaluate(typed), value)) std::abort();

  // The text is thrown away; the call is there so that a crash or sanitizer report while
  // formatting a computed value ends the run.
  if (value) (void)NumberFormatters::nf(*value);
  return 0;
}
