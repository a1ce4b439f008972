#pragma once

// JSON (RFC 8259) from UTF-8 text into nlohmann::json values. Ours rather
// than nlohmann's parser for one reason: a number beyond the double range
// is not an error here but reads as ±infinity (and one too small as 0),
// as a number held in a string does, so that it spoils only the value it
// is, not the whole document. Nesting depth is bounded by memory alone;
// nothing recurses.
//
// Internal to the data layer: only its .cpp files and the fuzzers include
// this header.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace orvanta {

// The value the text holds, white space around it (and a byte order mark
// before it) allowed; nothing when
// the text is not exactly one JSON value in valid UTF-8. Integers that fit
// 64 bits keep their integer type; repeated keys keep the last value.
std::optional<nlohmann::json> readJson(std::string_view text);

// The double nearest `literal`, which the caller has already checked to be
// a decimal number: an optional sign, digits with an optional point, an
// optional exponent. The same whatever the process locale (Qt sets it from
// the environment, where the decimal separator may be a comma). Beyond the
// double range it is ±infinity, below it ±0, as strtod would give.
double decimalValue(std::string_view literal);

}  // namespace orvanta
