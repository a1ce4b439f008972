#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta {

enum class KeyModifier { control, alt, shift, meta };

enum class HotKeyScope { system, inApp };

struct HotKey {
  // The physical key as a USB HID usage (page 7 in the high half).
  std::uint32_t usbHidUsage = 0;
  std::vector<KeyModifier> modifiers;
  HotKeyScope scope = HotKeyScope::system;
  QString identifier;
  // The same in every run, unlike the identifier: a desktop that keeps the
  // user's own binding of the key (the shortcuts portal) files it under
  // this name. Empty for a key only this run knows.
  QString name;
  // What the key does, in words the desktop's shortcut settings show.
  QString description;
  // The user has just chosen this key: a desktop that keeps its own record
  // of the program's key (GNOME's custom shortcut) takes it over the key it
  // holds. Otherwise the desktop's record, which the user may have changed
  // in the desktop's own settings, wins over the key asked for.
  bool replacesDesktopChoice = false;
};

inline constexpr std::uint32_t usbHidSpace = 0x0007002C;

struct HotKeyEvent {
  enum class Kind { keyDown, keyUp };

  Kind kind;
  QString identifier;
  // From a desktop that hands one out with the key press: lets the window
  // the press shows take the focus on Wayland.
  QByteArray activationToken = {};
};

class HotKeyListener {
 public:
  virtual ~HotKeyListener() = default;
  virtual void onHotKeyEvent(const HotKeyEvent& event) = 0;
  // The desktop bound the key to another trigger than the one asked for
  // and says which, in its own words (say "Super+K"); empty once it binds
  // no key to it at all.
  virtual void onHotKeyTriggerChanged(const QString& /*identifier*/, const QString& /*trigger*/) {}
};

// Another program holds the key combination, or the platform cannot grab
// keys at all.
class HotKeyUnavailable : public std::runtime_error {
 public:
  // `held`: the key is free here but another program grabbed it first, which
  // the user can fix, unlike a platform that cannot bind keys. `withdrawn`:
  // unregisterAll came while the key was still being registered (a desktop
  // may ask the user for a long time), so no other service should take it.
  enum class Reason { cannotBind, held, withdrawn };

  explicit HotKeyUnavailable(const std::string& what, Reason reason = Reason::cannotBind)
      : std::runtime_error(what), _reason(reason) {}

  Reason reason() const { return _reason; }

 private:
  Reason _reason;
};

// The key was grabbed, but the grab sees it only while one of the
// session's X11 windows has the focus (XWayland under a Wayland
// compositor): not a key that summons the panel from anywhere, so not one
// to name. Its presses over X11 windows still come, until unregisterAll.
class HotKeyOnlyInX11Windows : public HotKeyUnavailable {
 public:
  using HotKeyUnavailable::HotKeyUnavailable;
};

class HotKeyService {
 public:
  virtual ~HotKeyService() = default;

  virtual void setListener(HotKeyListener* listener) = 0;
  virtual QCoro::Task<> unregisterAll() = 0;
  // Fails with HotKeyUnavailable when the key cannot be had.
  virtual QCoro::Task<> registerHotKey(const HotKey& hotKey) = 0;
};

}  // namespace orvanta
