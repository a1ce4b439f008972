#include "platform/desktop/x11_hotkey_service.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/desktop/key_combination.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace orvanta {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr xcb_keysym_t keysymAltL = 0xffe9;
constexpr std::uint8_t errorBadAccess = 10;

std::optional<xcb_keycode_t> keycodeOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  if (!codes) return std::nullopt;
  std::optional<xcb_keycode_t> first;
  if (codes[0] != XCB_NO_SYMBOL) first = codes[0];
  std::free(codes);
  return first;
}

// The modifier bit that a key sits on in the current modifier mapping.
std::uint16_t modifierMaskOf(xcb_connection_t* c, std::optional<xcb_keycode_t> keycode) {
  if (!keycode) return 0;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (!reply) return 0;
  std::uint16_t mask = 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      if (codes[modifier * perModifier + i] == *keycode) {
        mask = static_cast<std::uint16_t>(1u << modifier);
        break;
      }
    }
  }
  std::free(reply);
  return mask;
}

}  // namespace

X11HotKeyService::X11HotKeyService() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  _connection = x11->connection();
  _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;

  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(_connection);
  if (symbols) {
    _altMask = modifierMaskOf(_connection, keycodeOf(symbols, keysymAltL));
    _numLockMask = modifierMaskOf(_connection, keycodeOf(symbols, keysymNumLock));
    xcb_key_symbols_free(symbols);
  }
  if (!_altMask) _altMask = XCB_MOD_MASK_1;
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService() {
  if (!_connection) return;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  for (const Grab& grab : _grabs) ungrab(grab);
  xcb_flush(_connection);
}

void X11HotKeyService::setListener(HotKeyListener* listener) { _listener = listener; }

std::vector<std::uint16_t> X11HotKeyService::lockVariants() const {
  std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
  if (_numLockMask) {
    variants.push_back(_numLockMask);
    variants.push_back(static_cast<std::uint16_t>(_numLockMask | XCB_MOD_MASK_LOCK));
  }
  return variants;
}

void X11HotKeyService::ungrab(const Grab& grab) {
  for (std::uint16_t lock : lockVariants()) {
    xcb_ungrab_key(_connection, grab.keycode, _root, static_cast<std::uint16_t>(grab.modifiers | lock));
  }
}

QCoro::Task<> X11HotKeyService::unregisterAll() {
  if (_connection) {
    for (const Grab& grab : _grabs) ungrab(grab);
    xcb_flush(_connection);
  }
  _grabs.clear();
  co_return;
}

QCoro::Task<> X11HotKeyService::registerHotKey(const HotKey& hotKey) {
  if (!_connection) throw HotKeyUnavailable("no X11 display");
  if (hotKey.scope != HotKeyScope::system) throw HotKeyUnavailable("only system-wide hotkeys are grabbed");
  const auto keysym = x11KeysymOf(hotKey.usbHidUsage);
  if (!keysym) throw HotKeyUnavailable("key without an X11 keysym");

  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(_connection);
  const std::optional<xcb_keycode_t> keycode = symbols ? keycodeOf(symbols, *keysym) : std::nullopt;
  if (symbols) xcb_key_symbols_free(symbols);
  if (!keycode) throw HotKeyUnavailable("key not on this keyboard");

  std::uint16_t modifiers = 0;
  for (KeyModifier modifier : hotKey.modifiers) {
    switch (modifier) {
      case KeyModifier::control:
        modifiers |= XCB_MOD_MASK_CONTROL;
        break;
      case KeyModifier::alt:
        modifiers |= _altMask;
        break;
      case KeyModifier::shift:
        modifiers |= XCB_MOD_MASK_SHIFT;
        break;
      case KeyModifier::meta:
        modifiers |= XCB_MOD_MASK_4;
        break;
    }
  }

  const Grab grab{hotKey.identifier, *keycode, modifiers, {}};
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t lock : lockVariants()) {
    cookies.push_back(xcb_grab_key_checked(_connection, 1, _root, static_cast<std::uint16_t>(modifiers | lock),
                                           *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  bool held = false;
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(_connection, cookie)) {
      refused = true;
      held = held || error->error_code == errorBadAccess;
      std::free(error);
    }
  }
  if (refused) {
    // Half a grab would make the hotkey depend on the lock keys: give back
    // the variants that did succeed. Ungrabbing one we never got is a no-op.
    ungrab(grab);
    xcb_flush(_connection);
    if (held) throw HotKeyUnavailable("another program holds the hotkey", HotKeyUnavailable::Reason::held);
    throw HotKeyUnavailable("the hotkey grab failed");
  }
  _grabs.push_back(grab);
  co_return;
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || _grabs.empty()) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7f;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);

  if (type == XCB_KEY_RELEASE) {
    // Whatever the modifiers and the window: the user may let go of Ctrl
    // or Alt first, and a window of ours may hold the keyboard.
    for (Grab& grab : _grabs) {
      if (grab.keycode != key->detail) continue;
      grab.repeats.release(key->time);
      // Reported only once the press that may follow it with the same time
      // has been seen: the release half of an auto-repeat is no key-up.
      QMetaObject::invokeMethod(
          this, [this, identifier = grab.identifier, time = key->time] {
            const auto grab = std::find_if(_grabs.begin(), _grabs.end(),
                                           [&](const Grab& g) { return g.identifier == identifier; });
            if (grab == _grabs.end() || !grab->repeats.releaseEndedThePress(time)) return;
            if (_listener) _listener->onHotKeyEvent(HotKeyEvent{HotKeyEvent::Kind::keyUp, identifier});
          },
          Qt::QueuedConnection);
    }
    return false;
  }

  if (key->event != _root) return false;
  const auto ignored = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | _numLockMask);
  const auto held = static_cast<std::uint16_t>(key->state & 0xff & ~ignored);
  for (Grab& grab : _grabs) {
    if (grab.keycode != key->detail || grab.modifiers != held) continue;
    // A held key repeats every few tens of milliseconds; only the first
    // press of it is the user's.
    if (!grab.repeats.press(key->time)) break;
    const HotKeyEvent hotKeyEvent{HotKeyEvent::Kind::keyDown, grab.identifier};
    // Reported from the event loop, not from inside Qt's event dispatch,
    // so the listener may show and hide windows freely.
    QMetaObject::invokeMethod(
        this, [this, hotKeyEvent] {
          if (_listener) _listener->onHotKeyEvent(hotKeyEvent);
        },
        Qt::QueuedConnection);
    break;
  }
  // Not swallowed: Qt still takes the event's timestamp as the latest user
  // interaction, which window managers weigh when the window asks to be
  // activated.
  return false;
}

}  // namespace orvanta
