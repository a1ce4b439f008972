#pragma once

// The last known rates as the cache file holds them: pure functions
// between rates and bytes, apart from the file (rates_cache_file.h), so
// that the format is tested and fuzzed on bytes alone.
//
// The bytes are one JSON object, UTF-8:
//   {"version":1,"rates":[
//     {"code":"BCV","ask":36.5,"bid":36.5,"mid":36.5,
//      "time":"2026-12-15T04:00:00Z","timeKind":"valueDate",
//      "receivedAt":"2026-12-15T16:04:02.123456789Z"}, ...]}
// the rates in the order of the table, the keys of an object in any order
// (the writer sorts them); times in UTC to the nanosecond, kinds named
// as RateTimeKind's values are ("received", "sourceUpdate", "valueDate").

#include <chrono>
#include <string>
#include <string_view>

#include "domain/entities/rate_ages.h"
#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// Bumped whenever a reader of the current version would misread the
// bytes; a file of another version reads as no rates at all.
inline constexpr int ratesCacheVersion = 1;

// Whether the format keeps `rate` as the rate of `code`: a currency of the
// catalogue other than the bolívar, a known rate with finite figures, and
// times in the readable range (time_reading.h). Its age is not looked at.
bool isStorableRate(std::string_view code, const Rate& rate);

// The bytes of the file holding the storable rates of `rates`, in order.
std::string serializeRatesCache(const RateTable& rates);

// The rates the bytes hold that may be shown at `now` (isShowableKeptRate,
// rate_ages.h). Nothing at all when the bytes are not this version's
// format in full: not JSON, another version, an entry of another shape,
// an unreadable time. An entry that is
// well formed but no longer showable (too old, from the future, of a
// currency the program does not know, not a known rate) is left out alone.
// Never throws, whatever the bytes; a code given twice keeps its first
// place and its last rate.
RateTable parseRatesCache(std::string_view bytes, Rate::Time now);

}  // namespace orvanta
