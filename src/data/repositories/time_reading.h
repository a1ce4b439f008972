#pragma once

// Instants as the rate sources and the rates cache write them: pure
// functions over text and numbers, apart from any fetching or file.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// The range of instants the program takes from outside: from the Unix
// epoch to the start of 2200, UTC. Anything outside is a broken or
// foreign time, not a date of a rate (and 0 is what a missing Unix time
// tends to be written as).
inline constexpr std::chrono::sys_seconds earliestReadableTime{};
inline constexpr std::chrono::sys_seconds endOfReadableTimes{std::chrono::sys_days{std::chrono::year{2200} / 1 / 1}};

// An instant written in ISO 8601 as RFC 3339 profiles it:
// "2026-12-15T00:00:00-04:00", "2026-12-15T16:04:01.990Z". A date, "T"
// (or "t" or one space), hours, minutes and seconds, an optional fraction
// of any length (digits past the nanosecond are dropped), then "Z" (or
// "z") or an offset ±HH:MM. Nothing for anything else: no offset (a local
// time of nobody knows where), a date alone, white space around, a field
// out of its range (month 13, 30 February, 24:00, a leap second), or an
// instant outside the readable range.
std::optional<std::chrono::system_clock::time_point> readIsoTime(std::string_view text);

// A calendar date as "YYYY-MM-DD" ("2026-12-21"), nothing around it: the
// day, whose place in time the caller knows (a value date is midnight in
// Caracas). Nothing for anything else, a field out of its range, or a day
// outside the readable range.
std::optional<std::chrono::sys_days> readIsoDate(std::string_view text);

// The instant in UTC, "Z", with as many fraction digits as it needs (none
// for a whole second): readIsoTime gives back exactly the same instant.
std::string writeIsoTime(std::chrono::system_clock::time_point time);

// Unix seconds, whole or with a fraction: the instant, when it lies after
// the epoch and before the end of the readable range; nothing otherwise
// (0, negative, NaN, infinite, milliseconds taken for seconds).
std::optional<std::chrono::system_clock::time_point> instantOfUnixSeconds(double seconds);

}  // namespace orvanta
