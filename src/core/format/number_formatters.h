#pragma once

#include <string>

namespace orvanta {

// The one text form of every amount shown or copied: "." between thousands,
// "," before two decimals (four below one), "—" for NaN and infinities.
// Independent of the machine's locale.
class NumberFormatters {
 public:
  NumberFormatters() = delete;

  static std::string nf(double value);
};

}  // namespace orvanta
