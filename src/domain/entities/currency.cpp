#include "domain/entities/currency.h"

#include <stdexcept>

namespace orvanta {

namespace {

const CurrencyCatalogue kCatalogue{
    {"BS", {"BS", "Bolivares", "Bs", "\U0001F1FB\U0001F1EA", 0xFFD4A017, 0xFFFAF0CB, CurrencyKind::base, false}},
    {"BCV", {"BCV", "BCV Dolar", "$", "\U0001F1FA\U0001F1F8", 0xFF2E7D32, 0xFFD7EFD8, CurrencyKind::official, false}},
    {"EUR", {"EUR", "BCV Euro", "\u20AC", "\U0001F1EA\U0001F1FA", 0xFF1565C0, 0xFFD4E6F7, CurrencyKind::official, false}},
    {"USDT", {"USDT", "USDT", "\u20AE", "\U0001FA99", 0xFF00897B, 0xFFCFEAE6, CurrencyKind::crypto, true}},
    {"ETH", {"ETH", "Ethereum", "\u039E", "\u29EB", 0xFF627EEA, 0xFFDCE0F5, CurrencyKind::crypto, true}},
    {"MON", {"MON", "Dolar Monitor", "$", "\U0001F4C8", 0xFFE53935, 0xFFFAD6D4, CurrencyKind::paralelo, false}},
};

}  // namespace

const CurrencyCatalogue& currencyCatalogue = kCatalogue;

const Currency& currencyOf(std::string_view code) {
  auto it = kCatalogue.find(code);
  if (it == kCatalogue.end()) throw std::out_of_range("currency code outside the catalogue");
  return it->second;
}

}  // namespace orvanta
