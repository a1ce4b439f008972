/*
 * Turns a rate table into the cache's JSON bytes and back, keeping no state between calls. Writing
 * filters rate by rate, so one that could not be read back never reaches the bytes. Reading
 * applies two gates to each entry in turn: a fault of shape gives up the whole table, while a
 * well-formed entry with an unacceptable value is skipped alone.
 */
#include "data/repositories/rates_cache.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "data/repositories/json_reader.h"
#include "data/repositories/time_reading.h"
#include "domain/entities/currency.h"

namespace orvanta {

using nlohmann::json;

namespace {

// Both directions use this one table. A kind missing from it would be written as an empty name,
// which kindNamed does not find, and the reader would then refuse the whole file.
constexpr std::array<std::pair<RateTimeKind, std::string_view>, 3> kindNames{{
    {RateTimeKind::received, "received"},
    {RateTimeKind::sourceUpdate, "sourceUpdate"},
    {RateTimeKind::valueDate, "valueDate"},
}};

std::string_view nameOf(RateTimeKind kind) {
  for (const auto& [k, name] : kindNames) {
    if (k == kind) return name;
  }
  return {};
}

std::optional<RateTimeKind> kindNamed(std::string_view name) {
  for (const auto& [k, n] : kindNames) {
    if (n == name) return k;
  }
  return std::nullopt;
}

bool isRateCode(std::string_view code) { return code != "BS" && currencyCatalogue.find(code) != currencyCatalogue.end(); }

// The same half-open range readIsoTime accepts, so a stored time reads back; a single unreadable
// one would cost every rate in the file.
bool inReadableRange(Rate::Time time) { return time >= earliestReadableTime && time < endOfReadableTimes; }

// JSON has no NaN or infinity: the library writes them as null, which numberAt refuses.
bool hasFiniteFigures(const Rate& rate) {
  return std::isfinite(rate.ask) && std::isfinite(rate.bid) && std::isfinite(rate.mid);
}

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<double> numberAt(const json& entry, const char* key) {
  const json* value = member(entry, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Points into the parsed document, so it is valid only while that document lives.
const std::string* stringAt(const json& entry, const char* key) {
  const json* value = member(entry, key);
  if (!value || !value->is_string()) return nullptr;
  return &value->get_ref<const std::string&>();
}

std::optional<Rate::Time> timeAt(const json& entry, const char* key) {
  const std::string* text = stringAt(entry, key);
  return text ? readIsoTime(*text) : std::nullopt;
}

}  // namespace

bool isStorableRate(std::string_view code, const Rate& rate) {
  return isRateCode(code) && rate.isKnown() && hasFiniteFigures(rate) && inReadableRange(rate.time) &&
         inReadableRange(rate.receivedAt);
}

std::string serializeRatesCache(const RateTable& rates) {
  json list = json::array();
  for (const auto& [code, rate] : rates.entries()) {
    if (!isStorableRate(code, rate)) continue;
    // Each inner pair begins with a string, which is what makes the library build an object here
    // rather than an array.
    list.push_back({
        {"code", code},
        {"ask", rate.ask},
        {"bid", rate.bid},
        {"mid", rate.mid},
        {"time", writeIsoTime(rate.time)},
        {"timeKind", std::string(nameOf(rate.timeKind))},
        {"receivedAt", writeIsoTime(rate.receivedAt)},
    });
  }
  return json{{"version", ratesCacheVersion}, {"rates", std::move(list)}}.dump();
}

RateTable parseRatesCache(std::string_view bytes, Rate::Time now) {
  const auto document = readJson(bytes);
  if (!document || !document->is_object()) return {};
  const json* version = member(*document, "version");
  // Compared as 64 bits: narrowed to a 32-bit int, 4294967297 would pass for 1. A version written
  // 1.0 is not an integer and is refused.
  if (!version || !version->is_number_integer() || version->get<std::int64_t>() != ratesCacheVersion) return {};
  const json* list = member(*document, "rates");
  if (!list || !list->is_array()) return {};

  RateTable rates;
  for (const json& entry : *list) {
    if (!entry.is_object()) return {};
    const std::string* code = stringAt(entry, "code");
    const auto ask = numberAt(entry, "ask");
    const auto bid = numberAt(entry, "bid");
    const auto mid = numberAt(entry, "mid");
    const auto time = timeAt(entry, "time");
    const std::string* kindName = stringAt(entry, "timeKind");
    const auto kind = kindName ? kindNamed(*kindName) : std::nullopt;
    const auto receivedAt = timeAt(entry, "receivedAt");
    // Returns an empty table even when earlier entries were read well. This comes before the value
    // checks, so an unknown currency with a missing field also empties the table.
    if (!code || !ask || !bid || !mid || !time || !kind || !receivedAt) return {};

    const Rate rate{*ask, *bid, *mid, *time, *kind, *receivedAt};
    if (!isRateCode(*code) || !hasFiniteFigures(rate) || !isShowableKeptRate(rate, now)) continue;
    rates.set(*code, rate);
  }
  return rates;
}

}  // namespace orvanta
