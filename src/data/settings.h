#pragma once

#include <string_view>

namespace orvanta::settings {

// The two services the rates come from: scheme and host, reached over
// HTTPS on the default port. Fixed in the program; nothing at run time
// changes them.
inline constexpr std::string_view officialRatesBaseUrl = "https://ve.dolarapi.com";
inline constexpr std::string_view p2pBaseUrl = "https://criptoya.com";

}  // namespace orvanta::settings
