#pragma once

#include <QCoro/QCoroTask>

#include <vector>

#include "platform/desktop/geometry.h"

namespace orvanta {

class ScreenService {
 public:
  virtual ~ScreenService() = default;

  virtual QCoro::Task<Display> getPrimaryDisplay() = 0;
  // In the platform's own order.
  virtual QCoro::Task<std::vector<Display>> getAllDisplays() = 0;
  // In the same coordinates as the displays' work areas.
  virtual QCoro::Task<QPointF> getCursorScreenPoint() = 0;
};

}  // namespace orvanta
