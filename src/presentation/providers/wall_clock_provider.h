#pragma once

#include <chrono>
#include <functional>

#include "domain/entities/rate.h"
#include "platform/providers/provider.h"

namespace orvanta {

// The clock and the time zone the rows' dates are read against; the rates'
// keep and refresh rules read the same clock.
struct WallClock {
  std::function<Rate::Time()> now;
  // How far local time is ahead of UTC at an instant.
  std::function<std::chrono::seconds(Rate::Time)> utcOffsetAt;
};

// The system's clock and its local time zone, as they are when asked; the
// render tool and tests put a fixed moment and zone.
extern const Provider<WallClock> wallClockProvider;

}  // namespace orvanta
