#include "presentation/providers/wall_clock_provider.h"

#include <QDateTime>

namespace orvanta {

const Provider<WallClock> wallClockProvider{
    "wallClockProvider", [](FactoryHandle&) -> WallClock {
      return {
          .now = [] { return Rate::Clock::now(); },
          // Qt reads the zone afresh, so a change of zone while the program
          // runs shows on the next draw.
          .utcOffsetAt =
              [](Rate::Time instant) {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch());
                return std::chrono::seconds(QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::LocalTime).offsetFromUtc());
              },
      };
    }};

}  // namespace orvanta
