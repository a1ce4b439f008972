#pragma once

#include <QString>

#include <vector>

#include "platform/desktop/hotkey_service.h"

namespace orvanta {

// A Wayland session, where an X11 key grab sees keys only while an X11
// window has the focus: the session type says so, or a compositor's socket
// is named.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay);

// A GNOME session: XDG_CURRENT_DESKTOP, a colon-separated list, names it
// in any case ("GNOME", "ubuntu:GNOME").
bool isGnomeSession(const QString& currentDesktop);

// The ways the summoning key can be bound.
enum class HotKeyPath {
  // An X11 key grab.
  x11Grab,
  // The desktop portal's global shortcuts.
  portal,
  // A GNOME custom shortcut that runs the program.
  gnomeShortcut,
};

// The ways this session tries, best first. Under X11 the grab sees every
// key; on Wayland only the compositor does, through the portal, or on a
// GNOME without it, through its custom shortcut.
std::vector<HotKeyPath> hotKeyPaths(const QString& currentDesktop, const QString& sessionType,
                                    const QString& waylandDisplay);

// Asks its services in turn, best first, until one takes the key: a desktop
// that refuses the portal's shortcut may still allow the X11 grab, and the
// other way round. The services outlive it.
class FallbackHotKeyService final : public HotKeyService {
 public:
  // `onlyInX11Windows`, one of `services` or null, is a grab that in this
  // session sees the key only over X11 windows: a registration it takes
  // keeps the grab but fails with HotKeyOnlyInX11Windows.
  explicit FallbackHotKeyService(std::vector<HotKeyService*> services,
                                 const HotKeyService* onlyInX11Windows = nullptr);

  void setListener(HotKeyListener* listener) override;
  QCoro::Task<> unregisterAll() override;
  // Fails with the first service's HotKeyUnavailable that says another
  // program holds the key, else with the last one's, when none takes it;
  // at once with a service's that says the key was withdrawn.
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override;

 private:
  std::vector<HotKeyService*> _services;
  const HotKeyService* _onlyInX11Windows;
};

}  // namespace orvanta
