/*
 * Reads and writes ISO 8601 text by hand, character by character. The readers share a cursor,
 * `at`, which the small helpers move forward only past what they matched; a text is accepted only
 * when the cursor ends exactly at its end. Dates go through one helper for both readers, and the
 * range is checked on the finished instant. The writer produces the form that readIsoTime takes
 * back.
 */
#include "data/repositories/time_reading.h"

#include <cmath>
#include <cstdint>

namespace orvanta {

using namespace std::chrono;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits at `at`, advancing past them.
std::optional<int> digitsAt(std::string_view s, std::size_t& at, std::size_t count) {
  // The subtraction is unsigned and needs `at` no greater than the size, which holds because no
  // helper moves past the end.
  if (s.size() - at < count) return std::nullopt;
  int value = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = s[at + k];
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

// Leaves the cursor alone on a mismatch, so alternatives can be chained with ||.
bool take(std::string_view s, std::size_t& at, char c) {
  if (at < s.size() && s[at] == c) {
    ++at;
    return true;
  }
  return false;
}

// "YYYY-MM-DD" at `at`, advancing past it; nothing for a day no calendar
// has.
std::optional<year_month_day> dateAt(std::string_view s, std::size_t& at) {
  const auto y = digitsAt(s, at, 4);
  if (!y || !take(s, at, '-')) return std::nullopt;
  const auto mo = digitsAt(s, at, 2);
  if (!mo || !take(s, at, '-')) return std::nullopt;
  const auto d = digitsAt(s, at, 2);
  if (!d) return std::nullopt;
  const year_month_day date{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
  // The constructors accept month 13 or 30 February; ok() is what refuses them, leap years
  // included.
  if (!date.ok()) return std::nullopt;
  return date;
}

// Takes whole seconds: a fraction added afterwards is under a second and cannot carry an instant
// past the end.
bool readable(sys_seconds instant) { return instant >= earliestReadableTime && instant < endOfReadableTimes; }

// Two digits, zero-padded, for the writer.
void appendTwo(std::string& out, unsigned value) {
  out.push_back(char('0' + value / 10 % 10));
  out.push_back(char('0' + value % 10));
}

}  // namespace

std::optional<system_clock::time_point> readIsoTime(std::string_view s) {
  std::size_t at = 0;
  const auto date = dateAt(s, at);
  if (!date || !(take(s, at, 'T') || take(s, at, 't') || take(s, at, ' '))) return std::nullopt;
  const auto h = digitsAt(s, at, 2);
  if (!h || !take(s, at, ':')) return std::nullopt;
  const auto mi = digitsAt(s, at, 2);
  if (!mi || !take(s, at, ':')) return std::nullopt;
  const auto sec = digitsAt(s, at, 2);
  if (!sec) return std::nullopt;

  nanoseconds fraction{0};
  if (take(s, at, '.')) {
    const std::size_t first = at;
    // The first digit counts 100,000,000 ns, so ".99" gives 900,000,000 + 90,000,000. After nine
    // digits the scale is 0: further digits are consumed but add nothing.
    std::int64_t scale = 100'000'000;
    while (at < s.size() && isDigit(s[at])) {
      fraction += nanoseconds((s[at] - '0') * scale);
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }

  minutes offset{0};
  if (take(s, at, 'Z') || take(s, at, 'z')) {
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const bool west = s[at] == '-';
    ++at;
    const auto oh = digitsAt(s, at, 2);
    if (!oh || !take(s, at, ':')) return std::nullopt;
    const auto om = digitsAt(s, at, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    // "-04:00" becomes -240 minutes, and subtracting that below turns midnight there into 04:00
    // UTC.
    if (west) offset = -offset;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;

  // Two digits can hold up to 99, and the sum below would silently carry 25:00 into the next day.
  if (*h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
  // The wall time there, less its offset from UTC, is the instant.
  const sys_seconds instant = sys_days{*date} + hours(*h) + minutes(*mi) + seconds(*sec) - offset;
  // Tested after the offset is applied: 1970-01-01T00:00:00+01:00 falls an hour before the epoch
  // and is refused.
  if (!readable(instant)) return std::nullopt;
  return system_clock::time_point(instant) + duration_cast<system_clock::duration>(fraction);
}

std::optional<sys_days> readIsoDate(std::string_view s) {
  std::size_t at = 0;
  const auto date = dateAt(s, at);
  if (!date || at != s.size() || !readable(sys_days{*date})) return std::nullopt;
  return sys_days{*date};
}

std::string writeIsoTime(system_clock::time_point time) {
  // Rounds down rather than toward zero, so the time of day is never negative: one second before
  // the epoch is 23:59:59 on 31 December 1969.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  // Fixed at nanoseconds whatever the clock's own tick, as the fraction loop below counts in them.
  const hh_mm_ss clock{floor<nanoseconds>(time - day)};
  std::string out;
  out.reserve(30);
  const int y = int(date.year());
  out.push_back(char('0' + y / 1000 % 10));
  out.push_back(char('0' + y / 100 % 10));
  appendTwo(out, unsigned(y % 100));
  out.push_back('-');
  appendTwo(out, unsigned(date.month()));
  out.push_back('-');
  appendTwo(out, unsigned(date.day()));
  out.push_back('T');
  appendTwo(out, unsigned(clock.hours().count()));
  out.push_back(':');
  appendTwo(out, unsigned(clock.minutes().count()));
  out.push_back(':');
  appendTwo(out, unsigned(clock.seconds().count()));
  if (auto ns = clock.subseconds().count(); ns != 0) {
    out.push_back('.');
    // Stops once nothing remains, which drops trailing zeros but keeps leading ones: 50,000,000 ns
    // is written ".05".
    for (std::int64_t scale = 100'000'000; scale > 0 && ns != 0; scale /= 10) {
      out.push_back(char('0' + ns / scale));
      ns %= scale;
    }
  }
  out.push_back('Z');
  return out;
}

std::optional<system_clock::time_point> instantOfUnixSeconds(double seconds) {
  // Also false for NaN.
  if (!(seconds > 0 && seconds < double(endOfReadableTimes.time_since_epoch().count()))) return std::nullopt;
  // The range check has to come first, since casting a double too large for the clock's count is
  // undefined. The cast drops whatever is finer than the clock's tick.
  return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(seconds)));
}

}  // namespace orvanta
