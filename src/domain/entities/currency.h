#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace orvanta {

enum class CurrencyKind { base, official, crypto, paralelo };

// One entry of the fixed catalogue.
struct Currency {
  std::string code;
  std::string name;
  std::string symbol;
  CurrencyKind kind;
};

using CurrencyCatalogue = std::map<std::string, Currency, std::less<>>;

// The six currencies the program knows, keyed by code.
extern const CurrencyCatalogue& currencyCatalogue;

// The bolívar: every rate is a number of bolívares, and every conversion
// goes through it.
inline constexpr std::string_view bolivarCode = "BS";

// The base currency of a first start, and of a stored choice that is not
// one of the bases.
inline constexpr std::string_view defaultBaseCode = "USDT";

// The order in which the panel lists currencies.
inline constexpr std::array<std::string_view, 6> displayOrder{"BS", "BCV", "MON", "EUR", "USDT", "ETH"};

// Catalogue entry for a code; the code must be one of the six.
const Currency& currencyOf(std::string_view code);

}  // namespace orvanta
