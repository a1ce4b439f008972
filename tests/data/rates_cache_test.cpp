/*
 * Checks that rates survive the trip into the cache's JSON text and back, and that damaged or
 * stale text yields no wrong rates. The tests work on strings in memory: a table goes through
 * serializeRatesCache, or a document is built by hand and spoilt, and parseRatesCache reads it
 * against the fixed `now`. Two kinds of refusal are kept apart: an entry of the wrong form loses
 * the whole table, while a well-formed entry that is too old, from the future, not a positive
 * finite rate or of an unknown code is dropped alone. The last test holds the writer to leaving
 * out what could not be read back.
 */
#include "data/repositories/rates_cache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "data/repositories/time_reading.h"
#include "rate_table_printer.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using nlohmann::json;
using Time = Rate::Time;

// The nanoseconds make a time that is rounded to milliseconds or microseconds on its way through
// the text fail the equality checks.
const Time now = sys_days{2026y / December / 16} + 13h + 30min + 15s + 123456789ns;
const Time valueDate = sys_days{2026y / December / 15} + 4h;

// Rates as a fetch leaves them, received a while before `now`.
RateTable fetchedRates() {
  RateTable t;
  t.set("BCV", {36.5, 36.5, 36.5, valueDate, RateTimeKind::valueDate, now - 3h});
  t.set("MON", {41.25, 41.25, 41.25, now - 3h - 20min, RateTimeKind::sourceUpdate, now - 3h});
  // Received six days ago, the oldest here and still under the seven days at which an entry is
  // dropped, so it must come back too.
  t.set("EUR", {39.1, 39.1, 39.1, valueDate, RateTimeKind::valueDate, now - 6 * days{1}});
  // The two times differ by one nanosecond, 15.123456788 s against 15.123456789 s past the minute,
  // so swapping or rounding them shows.
  t.set("USDT", {40.2, 39.8, 40, now - 1min - 1ns, RateTimeKind::sourceUpdate, now - 1min});
  t.set("ETH", {120000.5, 119000.25, 119500.375, now - 1min, RateTimeKind::received, now - 1min});
  return t;
}

TEST(RatesCache, WhatIsWrittenReadsBackTheSame) {
  const RateTable rates = fetchedRates();
  const std::string bytes = serializeRatesCache(rates);
  EXPECT_EQ(parseRatesCache(bytes, now), rates);
  // A plain JSON parser reads the text as well, which pins the layout itself and not just that
  // writer and reader agree with each other.
  const json document = json::parse(bytes);
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("rates").size(), 5u);
  EXPECT_TRUE(parseRatesCache(serializeRatesCache({}), now).empty());
}

TEST(RatesCache, TimesAreWrittenInUtcAndReadBackExactly) {
  // The fraction has just the digits it needs: none for whole seconds, .99 for 990 ms, nine digits
  // for a single nanosecond. The last row is the final second before 2200, the year a later test
  // uses for a time that cannot be stored.
  const struct {
    Time time;
    const char* text;
  } rows[] = {
      {valueDate, "2026-12-15T04:00:00Z"},
      {valueDate + 990ms, "2026-12-15T04:00:00.99Z"},
      {valueDate + 1ns, "2026-12-15T04:00:00.000000001Z"},
      {valueDate + 123456789ns, "2026-12-15T04:00:00.123456789Z"},
      {Time{}, "1970-01-01T00:00:00Z"},
      {sys_days{2199y / December / 31} + 86399s, "2199-12-31T23:59:59Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(writeIsoTime(row.time), row.text);
    EXPECT_EQ(readIsoTime(row.text), row.time);
  }
}

// One entry as the writer makes it, to be spoilt by the rows below.
json goodEntry() {
  // Received a little over three hours before `now`, so age is no reason to drop it and a refusal
  // comes from what a row changed.
  return json::parse(R"({"code":"BCV","ask":36.5,"bid":36.5,"mid":36.5,"time":"2026-12-15T04:00:00Z",)"
                     R"("timeKind":"valueDate","receivedAt":"2026-12-16T10:30:00Z"})");
}

// The version is taken as JSON rather than as a number so that rows can pass a string or a
// fraction.
std::string fileOf(const json& entries, const json& version = 1) {
  return json{{"version", version}, {"rates", entries}}.dump();
}

TEST(RatesCache, AnythingButThisVersionsFormatInFullGivesNothing) {
  const std::string good = fileOf(json::array({goodEntry()}));
  // Without this check the empty results below could come from a base file that does not read at
  // all.
  ASSERT_EQ(parseRatesCache(good, now).size(), 1u);

  // The Binary row states its length, 3 bytes plus 13 of JSON, because a string made from the bare
  // literal would end at the leading NUL.
  std::vector<std::pair<std::string, std::string>> rows{
      {"Empty", ""},
      {"Spaces", " \n"},
      {"NotJson", "rates: BCV 36.5"},
      {"Binary", std::string("\0\xFF\xFE{\"version\":1}", 16)},
      {"Null", "null"},
      {"Array", "[" + good + "]"},
      {"OtherVersion", fileOf(json::array({goodEntry()}), 2)},
      {"VersionZero", fileOf(json::array({goodEntry()}), 0)},
      {"VersionAsString", fileOf(json::array({goodEntry()}), "1")},
      {"VersionAsFraction", fileOf(json::array({goodEntry()}), 1.5)},
      {"NoVersion", json{{"rates", json::array({goodEntry()})}}.dump()},
      {"NoRates", json{{"version", 1}}.dump()},
      {"RatesAsObject", fileOf(json{{"BCV", goodEntry()}})},
      {"EntryNotAnObject", fileOf(json::array({goodEntry(), 36.5}))},
      {"TrailingText", good + "x"},
      {"TwoDocuments", good + good},
  };
  // Every field missing, or of a type or value that does not read.
  for (const char* field : {"code", "ask", "bid", "mid", "time", "timeKind", "receivedAt"}) {
    json entry = goodEntry();
    entry.erase(field);
    // The good entry goes first, so a reader that returned what it had gathered before the fault
    // would give one rate and fail.
    rows.emplace_back(std::string("Without_") + field, fileOf(json::array({goodEntry(), entry})));
    // Assigning puts back the key just erased, now holding an array, which suits none of the
    // fields.
    entry[field] = json::array();
    rows.emplace_back(std::string("ArrayFor_") + field, fileOf(json::array({goodEntry(), entry})));
  }
  for (const auto& [field, value] : std::vector<std::pair<const char*, json>>{
           {"ask", "36.5"}, {"mid", nullptr}, {"code", 1}, {"time", "2026-12-15"}, {"time", 1797350641},
           {"receivedAt", "2026-12-16T10:30:00"}, {"receivedAt", ""}, {"timeKind", "valuedate"},
           {"timeKind", 2}}) {
    json entry = goodEntry();
    entry[field] = value;
    // Here the spoilt entry comes first, the reverse of the order above. The value is part of the
    // name because some fields appear twice.
    rows.emplace_back(std::string("Bad_") + field + "_" + value.dump(), fileOf(json::array({entry, goodEntry()})));
  }
  for (const auto& [name, bytes] : rows) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(parseRatesCache(bytes, now).empty());
  }
}

TEST(RatesCache, EveryTruncationGivesNothing) {
  const std::string bytes = serializeRatesCache(fetchedRates());
  // The full length is left out, as it does read. The longest prefix lacks just the last byte, so
  // the writer must end on the closing brace: after a trailing newline that prefix would be a
  // complete document.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(parseRatesCache(std::string_view(bytes).substr(0, length), now).empty());
  }
}

// A well-formed entry that may no longer be shown goes; the others stay.
TEST(RatesCache, EntriesThatAreNoLongerShowableAreLeftOut) {
  auto quoted = [](Time time) { return "\"" + writeIsoTime(time) + "\""; };
  // The limits are tested one nanosecond to each side: an age of exactly keptRateMaxAge is already
  // too old, while a receipt exactly receiptClockSkew ahead is still taken. A rate's own time has
  // no such bound, so a value date five days ahead stays.
  const struct Row {
    const char* name;
    const char* field;
    // The field's value as it stands in the file.
    std::string value;
    bool kept;
  } rows[] = {
      {"ReceivedJustUnderSevenDaysAgo", "receivedAt", quoted(now - keptRateMaxAge + 1ns), true},
      {"ReceivedSevenDaysAgo", "receivedAt", quoted(now - keptRateMaxAge), false},
      {"ReceivedAMonthAgo", "receivedAt", quoted(now - 30 * days{1}), false},
      {"ReceivedAtTheEpoch", "receivedAt", R"("1970-01-01T00:00:00Z")", false},
      {"ReceivedWithinTheClockSkew", "receivedAt", quoted(now + receiptClockSkew), true},
      {"ReceivedInTheFuture", "receivedAt", quoted(now + receiptClockSkew + 1ns), false},
      {"ReceivedNextYear", "receivedAt", R"("2027-12-16T00:00:00Z")", false},
      {"ValueDateDaysAhead", "time", R"("2026-12-21T04:00:00Z")", true},
      {"ZeroRate", "mid", "0", false},
      {"NegativeRate", "mid", "-36.5", false},
      {"InfiniteAsk", "ask", "1e400", false},
      {"TheBolivar", "code", R"("BS")", false},
      {"UnknownCode", "code", R"("XAU")", false},
      {"CodeInLowerCase", "code", R"("eur")", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    json entry = goodEntry();
    // Another code than the untouched entry's BCV, so the two do not share a key in the table.
    entry["code"] = "EUR";
    entry[row.field] = "@value@";
    std::string bytes = fileOf(json::array({entry, goodEntry()}));
    // The 9 is the placeholder with its two quotes. Swapping raw text lets a row hold 1e400, a
    // number no double can carry and so one that could not be set through the JSON object.
    bytes.replace(bytes.find("\"@value@\""), 9, row.value);
    const RateTable read = parseRatesCache(bytes, now);
    EXPECT_TRUE(read.contains("BCV"));
    EXPECT_EQ(read.contains("EUR"), row.kept);
    // The size also catches an entry kept under another code, such as "eur" or "XAU", which
    // looking for EUR would miss.
    EXPECT_EQ(read.size(), row.kept ? 2u : 1u);
  }
}

TEST(RatesCache, OnlyRatesItCanGiveBackAreWritten) {
  RateTable rates = fetchedRates();
  // Copied before the two codes below are added, so it is the table expected back at the end.
  const RateTable kept = rates;
  rates.set("BS", {1, 1, 1, now, RateTimeKind::received, now});
  rates.set("XAU", {5, 5, 5, now, RateTimeKind::received, now});
  // Known codes this time, each with one reason to be refused: zero, negative, infinite or NaN
  // figures, or a time past the year 2199.
  RateTable spoilt;
  spoilt.set("BCV", {0, 0, 0, now, RateTimeKind::received, now});
  spoilt.set("MON", {-1, -1, -1, now, RateTimeKind::received, now});
  spoilt.set("EUR", {std::numeric_limits<double>::infinity(), 1, 1, now, RateTimeKind::received, now});
  spoilt.set("USDT", {std::numeric_limits<double>::quiet_NaN(), 1, std::numeric_limits<double>::quiet_NaN(), now,
                      RateTimeKind::received, now});
  spoilt.set("ETH", {2, 2, 2, sys_days{2200y / January / 1}, RateTimeKind::sourceUpdate, now});
  for (const auto& [code, rate] : spoilt.entries()) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(isStorableRate(code, rate));
    RateTable one;
    one.set(code, rate);
    // A refused rate still leaves a well-formed document, with an empty list rather than a null or
    // a half-written entry.
    EXPECT_EQ(json::parse(serializeRatesCache(one)).at("rates").size(), 0u);
  }
  EXPECT_EQ(parseRatesCache(serializeRatesCache(rates), now), kept);
}

}  // namespace
}  // namespace orvanta
