#include "data/repositories/remote_rates_repository.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <nlohmann/json.hpp>
#include <string_view>

#include "data/settings.h"
#include "data/sources/http_client.h"

namespace orvanta {

using nlohmann::json;

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]? ( digits ( "." digits* )? | "." digits ) ( [eE] [+-]? digits )?
bool isDecimalLiteral(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// strtod in the C locale: Qt sets the process locale from the
// environment, where the decimal separator may well be a comma.
double parseValidatedDecimal(const std::string& s) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(s.c_str(), nullptr, cLocale);
}

std::optional<double> parseNumberText(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  std::string_view unsigned_ = text;
  bool negative = false;
  if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
    negative = unsigned_.front() == '-';
    unsigned_.remove_prefix(1);
  }
  if (unsigned_ == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (unsigned_ == "Infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (!isDecimalLiteral(text)) return std::nullopt;
  return parseValidatedDecimal(std::string(text));
}

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

struct RemoteRatesRepository::Outcome {
  std::optional<json> value;
  std::exception_ptr failure;
  // Order in which the request ended among the fetch's four, from 1.
  int endedAs = 0;
};

RemoteRatesRepository::RemoteRatesRepository(std::shared_ptr<AppHttpClient> client)
    : RemoteRatesRepository(std::move(client), QString::fromUtf8(settings::officialRatesBaseUrl),
                            QString::fromUtf8(settings::p2pBaseUrl)) {}

RemoteRatesRepository::RemoteRatesRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl,
                                             QString p2pBaseUrl)
    : _client(std::move(client)),
      _officialRatesBaseUrl(std::move(officialRatesBaseUrl)),
      _p2pBaseUrl(std::move(p2pBaseUrl)) {}

QCoro::Task<RatesSnapshot> RemoteRatesRepository::fetchLatest() {
  // Tasks start at once: the four requests are all in flight before the
  // first co_await below. Nothing of `this` is used after that point.
  auto endings = std::make_shared<int>(0);
  auto official = _settle(_safeGet(_client, _officialRatesBaseUrl + "/v1/cotizaciones"), endings);
  auto paralelo = _settle(_safeGet(_client, _officialRatesBaseUrl + "/v1/dolares/paralelo"), endings);
  auto usdt = _settle(_safeGet(_client, _p2pBaseUrl + "/api/binancep2p/USDT/VES/1"), endings);
  auto eth = _settle(_safeGet(_client, _p2pBaseUrl + "/api/binancep2p/ETH/VES/1"), endings);

  // One statement per await: g++ 12 mishandles co_await inside a braced
  // initialiser.
  std::array<Outcome, 4> outcomes;
  outcomes[0] = co_await official;
  outcomes[1] = co_await paralelo;
  outcomes[2] = co_await usdt;
  outcomes[3] = co_await eth;

  const Outcome* firstFailure = nullptr;
  for (const auto& outcome : outcomes) {
    if (outcome.failure && (!firstFailure || outcome.endedAs < firstFailure->endedAs)) firstFailure = &outcome;
  }
  if (firstFailure) std::rethrow_exception(firstFailure->failure);
  co_return _assemble(outcomes[0].value, outcomes[1].value, outcomes[2].value, outcomes[3].value);
}

QCoro::Task<RemoteRatesRepository::Outcome> RemoteRatesRepository::_settle(
    QCoro::Task<std::optional<json>> request, std::shared_ptr<int> endings) {
  Outcome outcome;
  try {
    outcome.value = co_await request;
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  outcome.endedAs = ++*endings;
  co_return outcome;
}

QCoro::Task<std::optional<json>> RemoteRatesRepository::_safeGet(std::shared_ptr<AppHttpClient> client, QString url) {
  try {
    const AppHttpResponse response = co_await client->get(url);
    if (response.statusCode < 200 || response.statusCode > 299) co_return std::nullopt;
    co_return _parseJson(response.text());
  } catch (const HttpFailure&) {
    co_return std::nullopt;
  }
}

std::optional<json> RemoteRatesRepository::_parseJson(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // No exceptions: a parse error of any kind reads as no value.
  json value = json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<double> RemoteRatesRepository::_asDouble(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return parseNumberText(value->get_ref<const std::string&>());
  return std::nullopt;
}

Rate RemoteRatesRepository::_flatRate(double value) { return Rate{value, value, value}; }

Rate RemoteRatesRepository::_p2pRate(const json& price) {
  const double a = _asDouble(member(price, "ask")).value_or(0.0);
  const double b = _asDouble(member(price, "bid")).value_or(0.0);
  const double ask = a > 0 ? a : b;
  const double bid = b > 0 ? b : a;
  double mid;
  if (ask > 0 && bid > 0) {
    mid = (ask + bid) / 2;
  } else if (ask > 0) {
    mid = ask;
  } else {
    mid = bid;
  }
  return Rate{ask, bid, mid};
}

RatesSnapshot RemoteRatesRepository::_assemble(const std::optional<json>& official,
                                               const std::optional<json>& paralelo, const std::optional<json>& usdt,
                                               const std::optional<json>& eth) {
  RateTable rates;
  if (official && official->is_array()) {
    for (const json& entry : *official) {
      if (!entry.is_object()) continue;
      const json* fuente = member(entry, "fuente");
      if (!fuente || !fuente->is_string() || fuente->get_ref<const std::string&>() != "oficial") continue;
      const json* moneda = member(entry, "moneda");
      if (moneda && !moneda->is_string() && !moneda->is_null())
        throw TypeFault("\"moneda\" of an official rate is neither a string nor null");
      const auto promedio = _asDouble(member(entry, "promedio"));
      if (!promedio || !moneda || !moneda->is_string()) continue;
      const auto& code = moneda->get_ref<const std::string&>();
      if (code == "USD") {
        rates.set("BCV", _flatRate(*promedio));
      } else if (code == "EUR") {
        rates.set("EUR", _flatRate(*promedio));
      }
    }
  }
  if (paralelo && paralelo->is_object()) {
    if (const auto promedio = _asDouble(member(*paralelo, "promedio"))) rates.set("MON", _flatRate(*promedio));
  }
  if (usdt && usdt->is_object()) rates.set("USDT", _p2pRate(*usdt));
  if (eth && eth->is_object()) rates.set("ETH", _p2pRate(*eth));
  return RatesSnapshot(std::move(rates));
}

}  // namespace orvanta
