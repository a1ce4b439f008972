#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <stdexcept>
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
};

inline constexpr std::uint32_t usbHidSpace = 0x0007002C;

struct HotKeyEvent {
  enum class Kind { keyDown, keyUp };

  Kind kind;
  QString identifier;
};

class HotKeyListener {
 public:
  virtual ~HotKeyListener() = default;
  virtual void onHotKeyEvent(const HotKeyEvent& event) = 0;
};

// Another program holds the key combination, or the platform cannot grab
// keys at all.
class HotKeyUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
