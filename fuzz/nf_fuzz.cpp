// Fuzzes nf with arbitrary bit patterns: the text must have the fixed shape
// and read back as the value to within half a unit of its last decimal.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/format/number_formatters.h"

namespace orvanta {
namespace {

void check(double x) {
  const std::string text = NumberFormatters::nf(x);

  if (!std::isfinite(x)) {
    if (text != "\xE2\x80\x94") std::abort();
    return;
  }

  std::size_t i = 0;
  if (std::signbit(x) != (text[0] == '-')) std::abort();
  if (text[0] == '-') ++i;

  // Integer digits: no leading zero unless alone, groups of three after the first.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || comma == i) std::abort();
  std::string plain;
  std::size_t group = 0;
  bool first = true;
  for (std::size_t k = i; k < comma; ++k) {
    if (text[k] == '.') {
      if (group == 0 || group > 3 || (!first && group != 3)) std::abort();
      first = false;
      group = 0;
      continue;
    }
    if (text[k] < '0' || text[k] > '9') std::abort();
    plain += text[k];
    ++group;
  }
  if (group == 0 || group > 3 || (!first && group != 3)) std::abort();
  if (plain.size() > 1 && plain[0] == '0') std::abort();
  if (first && plain.size() > 3) std::abort();

  const std::size_t decimals = text.size() - comma - 1;
  if (decimals != (std::fabs(x) >= 1 ? 2u : 4u)) std::abort();
  for (std::size_t k = comma + 1; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') std::abort();

  // Read back: the integer part exactly (it is the double's own value when
  // no fraction is left), the whole to within half a unit of the last place.
  const double shown = std::strtod((plain + "." + text.substr(comma + 1)).c_str(), nullptr);
  const double m = std::fabs(x);
  const double unit = decimals == 2 ? 0.01 : 0.0001;
  if (m >= 0x1p52) {
    if (shown != m) std::abort();
  } else if (std::fabs(shown - m) > 0.5 * unit * (1 + 1e-9) + m * 1e-15) {
    std::abort();
  }
}

}  // namespace
}  // namespace orvanta

// Every eight bytes are one double, so one input checks several.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + sizeof(double) <= size; at += sizeof(double)) {
    double x;
    std::memcpy(&x, data + at, sizeof x);
    orvanta::check(x);
  }
  return 0;
}
