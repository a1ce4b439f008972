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
  // A share in per cent as the rates' changes show it: always two decimals
  // ("0,60", "1.250,00"), grouped and signed as nf; "—" for NaN and
  // infinities.
  static std::string percent(double value);
};

}  // namespace orvanta
