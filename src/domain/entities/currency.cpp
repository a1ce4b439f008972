/*
 * Holds the fixed table of currencies and finds entries by code, throwing for one it lacks.
 */
#include "domain/entities/currency.h"

#include <stdexcept>

namespace orvanta {

namespace {

const CurrencyCatalogue kCatalogue{
    {"BS", {"BS", "Bolivares", "Bs", CurrencyKind::base}},
    {"BCV", {"BCV", "BCV Dolar", "$", CurrencyKind::official}},
    {"EUR", {"EUR", "BCV Euro", "\u20AC", CurrencyKind::official}},
    {"USDT", {"USDT", "USDT", "\u20AE", CurrencyKind::crypto}},
    {"ETH", {"ETH", "Ethereum", "\u039E", CurrencyKind::crypto}},
    {"MON", {"MON", "Dolar Monitor", "$", CurrencyKind::paralelo}},
};

}  // namespace

// The map is filled during start-up, so static initializers in other files must not read it.
const CurrencyCatalogue& currencyCatalogue = kCatalogue;

const Currency& currencyOf(std::string_view code) {
  // Matching is case-sensitive: "usdt" finds nothing and throws.
  auto it = kCatalogue.find(code);
  if (it == kCatalogue.end()) throw std::out_of_range("currency code outside the catalogue");
  return it->second;
}

}  // namespace orvanta
