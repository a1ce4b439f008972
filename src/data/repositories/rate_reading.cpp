/*
 * Turns the bodies of rate sources into Rate values, one reader for each shape of answer. Each
 * reader parses the body with readJson(), picks its fields through helpers that take a missing
 * field as a null pointer, and builds the rate with timed() or flatRate(). A body that does not
 * parse or has the wrong outer shape gives an empty result, and an entry without a usable figure
 * is skipped. The one exception thrown here is for an official entry whose currency field has an
 * unexpected type.
 */
#include "data/repositories/rate_reading.h"

#include <cmath>
#include <limits>
#include <string>

#include "data/repositories/json_reader.h"
#include "data/repositories/time_reading.h"

namespace orvanta {

using nlohmann::json;

namespace {

// Spelt out because std::isspace follows the process locale.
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
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
  if (intDigits == 0 && fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // The whole text must be used up: "12,5" stops at the comma and is refused.
  return i == s.size();
}

// The pointer leads into the parsed document and is good only as long as that document lives.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A JSON number gives its value, a string the number it holds; anything
// else, absence included, gives nothing.
std::optional<double> numberAt(const json* value) {
  if (!value) return std::nullopt;
  // Integers are converted to double here. A boolean is not a number to nlohmann, so true gives
  // nothing rather than 1.
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return readNumberText(value->get_ref<const std::string&>());
  return std::nullopt;
}

// An ISO 8601 time held in a JSON string.
std::optional<Rate::Time> isoTimeAt(const json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return readIsoTime(value->get_ref<const std::string&>());
}

// Unix seconds held in a JSON number or string.
std::optional<Rate::Time> unixTimeAt(const json* value) {
  const auto seconds = numberAt(value);
  return seconds ? instantOfUnixSeconds(*seconds) : std::nullopt;
}

// The rate at the source's time where it gave one, else at `receivedAt`.
Rate timed(double ask, double bid, double mid, std::optional<Rate::Time> sourceTime, RateTimeKind kind,
           Rate::Time receivedAt) {
  // Without a source time the kind passed in is dropped as well: the moment of receipt must not
  // pass for a value date or a source's update.
  if (!sourceTime) return Rate{ask, bid, mid, receivedAt, RateTimeKind::received, receivedAt};
  return Rate{ask, bid, mid, *sourceTime, kind, receivedAt};
}

Rate flatRate(double value, std::optional<Rate::Time> sourceTime, RateTimeKind kind, Rate::Time receivedAt) {
  return timed(value, value, value, sourceTime, kind, receivedAt);
}

// Venezuela keeps UTC-4 all year: a day there begins at 04:00 UTC.
constexpr std::chrono::hours caracasMidnightInUtc{4};

// The rate of one history entry, when it has one.
std::optional<Rate> historyEntry(const json& entry, std::string_view fuente, Rate::Time receivedAt) {
  if (!entry.is_object()) return std::nullopt;
  const json* source = member(entry, "fuente");
  // A body may mix entries of several sources; only an exact, case-sensitive match is read.
  if (!source || !source->is_string() || source->get_ref<const std::string&>() != fuente) return std::nullopt;
  const json* fecha = member(entry, "fecha");
  if (!fecha || !fecha->is_string()) return std::nullopt;
  const auto day = readIsoDate(fecha->get_ref<const std::string&>());
  const auto promedio = numberAt(member(entry, "promedio"));
  // An infinite figure is no rate, whatever Rate::isKnown says of it.
  if (!day || !promedio || !std::isfinite(*promedio)) return std::nullopt;
  // The entry names only a day, so the rate is set at that day's midnight in Caracas: 2024-03-05
  // becomes 04:00 UTC on 5 March.
  const Rate rate = flatRate(*promedio, Rate::Time{*day + caracasMidnightInUtc}, RateTimeKind::valueDate, receivedAt);
  if (!rate.isKnown()) return std::nullopt;
  return rate;
}

}  // namespace

std::optional<double> readNumberText(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  std::string_view unsigned_ = text;
  bool negative = false;
  if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
    negative = unsigned_.front() == '-';
    unsigned_.remove_prefix(1);
  }
  // The sign is dropped for NaN but kept for infinity. Both names must match in case, and other
  // spellings such as "inf" fail the literal test below.
  if (unsigned_ == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (unsigned_ == "Infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // Must come before decimalValue(), which checks nothing itself and would read "12abc" as 12.
  if (!isDecimalLiteral(text)) return std::nullopt;
  return decimalValue(text);
}

RateTable readOfficialRates(std::string_view body, Rate::Time receivedAt) {
  RateTable rates;
  const auto list = readJson(body);
  if (!list || !list->is_array()) return rates;
  for (const json& entry : *list) {
    if (!entry.is_object()) continue;
    const json* fuente = member(entry, "fuente");
    if (!fuente || !fuente->is_string() || fuente->get_ref<const std::string&>() != "oficial") continue;
    const json* moneda = member(entry, "moneda");
    // Tested only after the entry is known to be official, so an odd currency field in another
    // source's entry does no harm. Here it gives up the whole body, the rates already read
    // included, while a null or absent field only skips the entry.
    if (moneda && !moneda->is_string() && !moneda->is_null())
      throw TypeFault("\"moneda\" of an official rate is neither a string nor null");
    const auto promedio = numberAt(member(entry, "promedio"));
    if (!promedio || !moneda || !moneda->is_string()) continue;
    const Rate rate =
        flatRate(*promedio, isoTimeAt(member(entry, "fechaActualizacion")), RateTimeKind::valueDate, receivedAt);
    if (!rate.isKnown()) continue;
    const auto& code = moneda->get_ref<const std::string&>();
    // An official dollar rate is filed under BCV, the euro under its own code; other currencies
    // are passed over. If a currency appears twice, set() is called for both in the body's order.
    if (code == "USD") {
      rates.set("BCV", rate);
    } else if (code == "EUR") {
      rates.set("EUR", rate);
    }
  }
  return rates;
}

RateTable readParaleloRate(std::string_view body, Rate::Time receivedAt) {
  RateTable rates;
  const auto object = readJson(body);
  if (!object || !object->is_object()) return rates;
  const auto promedio = numberAt(member(*object, "promedio"));
  if (!promedio) return rates;
  const Rate rate = flatRate(*promedio, isoTimeAt(member(*object, "fechaActualizacion")), RateTimeKind::sourceUpdate,
                             receivedAt);
  if (rate.isKnown()) rates.set("MON", rate);
  return rates;
}

RateTable readP2pRate(std::string_view body, std::string_view code, Rate::Time receivedAt) {
  RateTable rates;
  const auto price = readJson(body);
  if (!price || !price->is_object()) return rates;
  // A missing or unreadable side becomes 0, which is no price, so the other side can stand in for
  // it below.
  const double a = numberAt(member(*price, "ask")).value_or(0.0);
  const double b = numberAt(member(*price, "bid")).value_or(0.0);
  // A side is a price when it would be a rate: positive and finite (a
  // comparison with NaN is false, so a NaN side gives way too).
  const auto isPrice = [](double side) { return Rate{side, side, side}.isKnown(); };
  // Each side falls back on the other: ask 0 and bid 40 give 40 for both and a mid of 40, while
  // ask 42 and bid 40 stay as they are, with a mid of 41. With neither side a price, isKnown()
  // keeps the rate out of the table.
  const double ask = isPrice(a) ? a : b;
  const double bid = isPrice(b) ? b : a;
  double mid;
  if (isPrice(ask) && isPrice(bid)) {
    mid = (ask + bid) / 2;
  } else if (isPrice(ask)) {
    mid = ask;
  } else {
    mid = bid;
  }
  const Rate rate = timed(ask, bid, mid, unixTimeAt(member(*price, "time")), RateTimeKind::sourceUpdate, receivedAt);
  if (rate.isKnown()) rates.set(code, rate);
  return rates;
}

std::vector<Rate> readRateHistory(std::string_view body, std::string_view fuente, Rate::Time receivedAt) {
  std::vector<Rate> rates;
  const auto document = readJson(body);
  if (!document) return rates;
  // A single entry may come bare instead of in a list, and gives at most one rate.
  if (document->is_object()) {
    if (auto rate = historyEntry(*document, fuente, receivedAt)) rates.push_back(*rate);
    return rates;
  }
  if (!document->is_array()) return rates;
  rates.reserve(document->size());
  // The rates keep the order of the body, and neither sorting nor removal of repeated days takes
  // place. An entry that fails a check is left out, so the result may be shorter than the list.
  for (const json& entry : *document) {
    if (auto rate = historyEntry(entry, fuente, receivedAt)) rates.push_back(*rate);
  }
  return rates;
}

}  // namespace orvanta
