#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvanta {

enum class CurrencyKind { base, official, crypto, paralelo };

// One entry of the fixed catalogue. Colours are ARGB, alpha first.
struct Currency {
  std::string code;
  std::string name;
  std::string symbol;
  std::string flag;
  std::uint32_t accentColor;
  std::uint32_t tintColor;
  CurrencyKind kind;
  bool isCrypto;
};

using CurrencyCatalogue = std::map<std::string, Currency, std::less<>>;

// The six currencies the program knows, keyed by code.
extern const CurrencyCatalogue& currencyCatalogue;

// The order in which the panel lists currencies.
inline constexpr std::array<std::string_view, 6> displayOrder{"BS", "BCV", "MON", "EUR", "USDT", "ETH"};

// Catalogue entry for a code; the code must be one of the six.
const Currency& currencyOf(std::string_view code);

}  // namespace orvanta
