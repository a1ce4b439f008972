#pragma once

#include <string_view>

namespace orvanta {

// The desktop entry's name, which is also the id the desktop knows the
// program by: window class, portal registration.
inline constexpr std::string_view appId = "ve.orvanta.Orvanta";

}  // namespace orvanta
