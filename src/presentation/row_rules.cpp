#include "presentation/row_rules.h"

#include <string_view>

#include "core/conversion/convert.h"
#include "core/format/number_formatters.h"
#include "domain/entities/currency.h"

namespace orvanta {

namespace {

std::string kindLabel(CurrencyKind kind) {
  switch (kind) {
    case CurrencyKind::base: return "Bolívares";
    case CurrencyKind::official: return "Tasa oficial";
    case CurrencyKind::crypto: return "Binance P2P";
    case CurrencyKind::paralelo: return "Paralelo";
  }
  return {};
}

std::string subtitleOf(const Currency& currency, bool ratesView) {
  std::string label = kindLabel(currency.kind);
  if (!ratesView) return label;
  return label + " · por 1 " + currency.symbol;
}

std::string valueText(bool loading, std::optional<double> amount, bool ratesView) {
  if (!amount) return loading ? "···" : "—";
  if (ratesView) return NumberFormatters::nf(*amount) + " Bs";
  return NumberFormatters::nf(*amount);
}

}  // namespace

ConversionList conversionList(const CalcState& calc, const RatesValue& rates) {
  const bool ratesView = !calc.result;
  const bool loading = rates.isLoading();
  const RatesSnapshot* snapshot = rates.value();
  std::optional<RateMap> rateMap;
  if (snapshot && !ratesView) rateMap = snapshot->asRateMap();
  // convert and bsPerUnitOf read a missing rate as 0, hence the test for
  // zero: such a row gets no amount rather than a price of nothing.
  const auto hasRate = [snapshot](std::string_view code) { return snapshot->bsPerUnitOf(code) != 0.0; };

  ConversionList list;
  list.header = ratesView ? "TASAS DE HOY" : "EQUIVALE A";
  for (const auto code : displayOrder) {
    if (code == calc.baseCode) continue;
    const Currency& currency = currencyOf(code);
    RowModel row;
    row.code = std::string(code);
    row.badge = code == bolivarCode ? std::string("Bs") : currency.symbol;
    row.emphasised = list.rows.empty();
    row.title = currency.name;
    row.subtitle = subtitleOf(currency, ratesView);
    if (snapshot && hasRate(code)) {
      if (ratesView) {
        row.amount = snapshot->bsPerUnitOf(code);
      } else if (hasRate(calc.baseCode)) {
        row.amount = convert(calc.baseCode, *rateMap, code, *calc.result);
      }
    }
    row.value = valueText(loading, row.amount, ratesView);
    list.rows.push_back(std::move(row));
  }
  return list;
}

}  // namespace orvanta
