#pragma once

#include <QString>

#include <vector>

#include "platform/desktop/hotkey_service.h"

namespace orvanta {

// A Wayland session, where an X11 key grab sees keys only while an X11
// window has the focus: the session type says so, or a compositor's socket
// is named.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay);

// Asks its services in turn, best first, until one takes the key: a desktop
// that refuses the portal's shortcut may still allow the X11 grab, and the
// other way round. The services outlive it.
class FallbackHotKeyService final : public HotKeyService {
 public:
  explicit FallbackHotKeyService(std::vector<HotKeyService*> services);

  void setListener(HotKeyListener* listener) override;
  QCoro::Task<> unregisterAll() override;
  // Fails with the first service's HotKeyUnavailable that says another
  // program holds the key, else with the last one's, when none takes it;
  // at once with a service's that says the key was withdrawn.
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override;

 private:
  std::vector<HotKeyService*> _services;
};

}  // namespace orvanta
