#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

#include "platform/desktop/hotkey_service.h"
#include "platform/desktop/key_repeat.h"

struct xcb_connection_t;

namespace orvanta {

// System-wide hotkeys as passive key grabs on the X11 root window. The
// grab is repeated with Caps Lock and Num Lock, which X counts as
// modifiers, so the hotkey works whichever lock is on.
class X11HotKeyService final : public QObject, public HotKeyService, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  X11HotKeyService();
  ~X11HotKeyService() override;

  void setListener(HotKeyListener* listener) override;
  QCoro::Task<> unregisterAll() override;
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    QString identifier;
    std::uint8_t keycode;
    std::uint16_t modifiers;
    KeyRepeatFilter repeats;
  };

  void ungrab(const Grab& grab);
  std::vector<std::uint16_t> lockVariants() const;

  xcb_connection_t* _connection = nullptr;
  std::uint32_t _root = 0;
  std::uint16_t _altMask = 0;
  std::uint16_t _numLockMask = 0;
  std::vector<Grab> _grabs;
  HotKeyListener* _listener = nullptr;
};

}  // namespace orvanta
