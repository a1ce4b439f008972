#pragma once

#include "platform/desktop/screen_service.h"

namespace orvanta {

// Displays and the pointer as Qt sees them. On X11 the work area comes from
// the window manager's _NET_WORKAREA, so panels with struts are left out.
class QtScreenService final : public ScreenService {
 public:
  QCoro::Task<Display> getPrimaryDisplay() override;
  QCoro::Task<std::vector<Display>> getAllDisplays() override;
  QCoro::Task<QPointF> getCursorScreenPoint() override;
};

}  // namespace orvanta
