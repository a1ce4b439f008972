#include "app/window_controller.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

#include "app/hotkey_choice.h"
#include "platform/preferences/preference_store.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orvanta {

namespace {

// Thrown into a controller coroutine whose controller was released while a
// service call it awaited was still running: the coroutine unwinds, and
// everything that awaited it, without touching the controller.
struct ControllerReleased {};

}  // namespace

std::unique_ptr<WindowController> WindowController::_instance;

WindowController::WindowController(DesktopServices services)
    : _services(std::move(services)), _visible(!_services.startHidden), _keys(_services.summoningKeys) {
  _hotKeyBinding.keys = _keys;
}

WindowController::~WindowController() {
  _services.window.removeListener(*this);
  _services.tray.removeListener(*this);
  _services.hotKey.setListener(nullptr);
  // The services cannot cancel a call, so a kept task may still be waiting
  // in one: once that call ends, its coroutines see the controller gone and
  // end too.
  _context.reset();
  _running.clear();
}

template <class T>
QCoro::Task<T> WindowController::_guard(QCoro::Task<T>&& serviceCall) const {
  // Taken before the call is awaited: the controller may be gone after.
  const QPointer<const QObject> controller = _context.get();
  if constexpr (std::is_void_v<T>) {
    co_await serviceCall;
    if (!controller) throw ControllerReleased{};
  } else {
    T answer = co_await serviceCall;
    if (!controller) throw ControllerReleased{};
    co_return answer;
  }
}

void WindowController::_keep(QCoro::Task<> task) {
  std::erase_if(_running, [](const QCoro::Task<>& running) { return running.isReady(); });
  if (!task.isReady()) _running.push_back(std::move(task));
}

QCoro::Task<> WindowController::initialize(DesktopServices services) {
  // Not a coroutine itself: g++ 12 destroys a coroutine's by-value
  // parameters twice, so the services are moved in before any frame exists.
  if (!_instance) _instance = std::make_unique<WindowController>(std::move(services));
  return _instance->_bringUp();
}

QCoro::Task<> WindowController::_bringUp() {
  // The toolkit's link to the platform is the QApplication, which exists
  // before anything here runs. There is no window-effects service to bring
  // up: on X11 effects belong to the compositor.
  co_await _guard(_services.window.ensureInitialized());
  co_await _setupWindow();
  // With nothing to show, the tray icon is all the user sees of the start.
  if (_services.startHidden) {
    _trayStarted = true;
    co_await _setupTray();
  }
  // Not awaited: the panel is mounted while the desktop answers, so the
  // window is never up without it.
  _keep(_setupHotkey());
}

void WindowController::bringUpDeferred() {
  if (std::exchange(_trayStarted, true)) return;
  _keep(_setupTray());
}

WindowController& WindowController::instance() {
  if (!_instance) throw std::logic_error("WindowController::instance before initialize");
  return *_instance;
}

void WindowController::releaseInstance() { _instance.reset(); }

const QString& WindowController::_toggleIdentifier() {
  static const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return identifier;
}

HotKey WindowController::_toggleHotKey(const KeyCombination& keys, bool chosen) {
  return HotKey{
      keys.usbHidUsage,
      keys.modifiers,
      HotKeyScope::system,
      _toggleIdentifier(),
      QStringLiteral("toggle"),
      QStringLiteral("Mostrar u ocultar Orvanta"),
      chosen,
  };
}

QPointF WindowController::centredPosition(const std::vector<Display>& displays, const Display& primary,
                                          QPointF pointer, QSizeF window) {
  const Display* chosen = nullptr;
  for (const Display& display : displays) {
    // A display that cannot say where it is cannot hold the pointer.
    if (!display.workAreaOrigin) continue;
    const QPointF& origin = *display.workAreaOrigin;
    if (origin.x() <= pointer.x() && pointer.x() < origin.x() + display.size.width() && origin.y() <= pointer.y() &&
        pointer.y() < origin.y() + display.size.height()) {
      chosen = &display;
      break;
    }
  }
  if (!chosen) chosen = &primary;

  const QPointF origin = chosen->workAreaOrigin.value_or(QPointF(0, 0));
  const QSizeF work = chosen->workAreaSize.value_or(chosen->size);
  return QPointF(origin.x() + work.width() / 2 - window.width() / 2,
                 origin.y() + (work.height() / 2 - window.height() / 2));
}

QCoro::Task<> WindowController::_setupWindow() {
  WindowService& window = _services.window;
  window.addListener(*this);

  co_await _guard(window.waitUntilReadyToShow());
  co_await _guard(window.setTitleBarHidden(true, false));
  // Each answer is awaited into a variable first: g++ 12 mishandles the
  // temporaries of a co_await inside an if condition.
  const bool fullScreen = co_await _guard(window.isFullScreen());
  if (fullScreen) co_await _guard(window.setFullScreen(false));
  const bool maximized = co_await _guard(window.isMaximized());
  if (maximized) co_await _guard(window.unmaximize());
  const bool minimized = co_await _guard(window.isMinimized());
  if (minimized) co_await _guard(window.restore());
  co_await _guard(window.setSize(windowSize));
  co_await _centre();
  co_await _guard(window.setSkipTaskbar(true));

  // Runs on while start-up goes on with the tray and the hotkey; a failure
  // in it leaves the window as far as it got.
  _keep(_setupWindowPhase2());
}

QCoro::Task<> WindowController::_setupWindowPhase2() {
  WindowService& window = _services.window;
  co_await _guard(window.setResizable(false));
  co_await _guard(window.setMinimumSize(windowSize));
  co_await _guard(window.setMaximumSize(windowSize));
  co_await _guard(window.setSize(windowSize));
  co_await _centre();
  co_await _guard(window.setHasShadow(true));
  co_await _guard(window.setSkipTaskbar(true));
  if (_services.startHidden) co_return;
  // Shown directly, not through show(): it is centred already. A start
  // that shows the panel comes from the user's own key or menu entry, so
  // it is a summon like the hotkey's, and a focus loss hides it.
  co_await _showActivated();
  co_await _guard(window.focus());
  _summoned = true;
}

QCoro::Task<> WindowController::_centre() {
  ScreenService& screen = _services.screen;
  const Display primary = co_await _guard(screen.getPrimaryDisplay());
  const std::vector<Display> displays = co_await _guard(screen.getAllDisplays());
  // The pointer only chooses between displays, and asking for it is a
  // round trip to the X server made before the window can map: with one
  // display, a summon does without it.
  QPointF pointer;
  if (displays.size() > 1) pointer = co_await _guard(screen.getCursorScreenPoint());
  const QRectF bounds = co_await _guard(_services.window.getBounds());
  co_await _guard(_services.window.setPosition(centredPosition(displays, primary, pointer, bounds.size()), false));
}

QCoro::Task<> WindowController::_showActivated() {
  const bool minimized = co_await _guard(_services.window.isMinimized());
  if (minimized) co_await _guard(_services.window.restore());
  co_await _guard(_services.window.show());
}

QCoro::Task<> WindowController::show() {
  co_await _centre();
  co_await _showActivated();
  co_await _guard(_services.window.focus());
  _visible = true;
  _summoned = true;
}

QCoro::Task<> WindowController::hide() {
  // A hidden panel listens for no keys.
  cancelHotKeyChoice();
  co_await _guard(_services.window.hide());
  _visible = false;
}

QCoro::Task<> WindowController::toggle() {
  if (_visible) {
    co_await hide();
  } else {
    co_await show();
  }
}

void WindowController::onLaunchRequest(const QByteArray& activationToken) {
  _services.window.useActivationToken(activationToken);
  _keep(toggle());
}

void WindowController::onHotKeyRequest(const KeyCombination& keys, const QByteArray& activationToken) {
  _services.window.useActivationToken(activationToken);
  // Shown first, so that the panel shows how the change ends.
  // Copied before the first wait: g++ 12 destroys a coroutine's by-value
  // parameters twice.
  _keep([](WindowController& self, const KeyCombination& asked) -> QCoro::Task<> {
    const KeyCombination keys = asked;
    co_await self.show();
    co_await self._chooseHotKey(keys);
  }(*this, keys));
}

void WindowController::onWindowBlur() {
  if (_summoned && _visible) _keep(hide());
}

void WindowController::onWindowEvent(WindowEvent event) {
  if (event == WindowEvent::blur) onWindowBlur();
}

QCoro::Task<> WindowController::_setupTray() {
  TrayService& tray = _services.tray;
  tray.addListener(*this);
  try {
    const QString iconPath = QDir::cleanPath(QDir(_services.executableDir).absoluteFilePath(trayIconRelativePath));
    co_await _guard(tray.setIcon(iconPath));
    co_await _guard(tray.setToolTip(trayToolTip));
    std::vector<TrayMenuItem> menu{
        {1, QStringLiteral("show"), TrayMenuItem::Kind::normal, QStringLiteral("Abrir Orvanta"), true},
        {2, QStringLiteral("choose_hotkey"), TrayMenuItem::Kind::normal, QStringLiteral("Cambiar atajo…"), true},
        {3, QString(), TrayMenuItem::Kind::separator, QString(), false},
        {4, QStringLiteral("exit"), TrayMenuItem::Kind::normal, QStringLiteral("Salir"), true},
    };
    co_await _guard(tray.setContextMenu(menu));
    _menu = std::move(menu);
  } catch (const ControllerReleased&) {
    throw;
  } catch (...) {
    // The program runs on without a usable tray icon: the hotkey still
    // reaches the window.
  }
}

void WindowController::onTrayIconMouseDown() { _keep(show()); }

void WindowController::onTrayIconRightMouseDown() { _keep(_services.tray.popUpContextMenu()); }

void WindowController::onTrayMenuItemClick(const TrayMenuItem& item) {
  if (item.key == QLatin1String("show")) {
    _keep(show());
  } else if (item.key == QLatin1String("choose_hotkey")) {
    beginHotKeyChoice();
  } else if (item.key == QLatin1String("exit")) {
    _keep(_quit());
  }
}

void WindowController::onTrayEvent(const TrayEvent& event) {
  switch (event.kind) {
    case TrayEvent::Kind::mouseDown:
      onTrayIconMouseDown();
      break;
    case TrayEvent::Kind::rightMouseDown:
      onTrayIconRightMouseDown();
      break;
    case TrayEvent::Kind::menuItemClick:
      for (const TrayMenuItem& item : _menu) {
        if (item.id == event.menuItemId) {
          onTrayMenuItemClick(item);
          break;
        }
      }
      break;
    case TrayEvent::Kind::mouseUp:
    case TrayEvent::Kind::rightMouseUp:
      break;
  }
}

QCoro::Task<> WindowController::_setupHotkey() {
  _services.hotKey.setListener(this);
  try {
    co_await _register(_keys, false);
  } catch (const HotKeyUnavailable& unavailable) {
    _failedToBind(unavailable, _keys);
  }
}

void WindowController::_failedToBind(const HotKeyUnavailable& unavailable, const KeyCombination& keys) {
  // Withdrawn: a newer registration has taken its place and tells its own
  // outcome.
  if (unavailable.reason() == HotKeyUnavailable::Reason::withdrawn) return;
  // The run goes on without a key to name: the tray icon still summons
  // the panel, and a grab seen only over X11 windows still toggles there.
  const bool held = unavailable.reason() == HotKeyUnavailable::Reason::held;
  _setHotKeyBinding({held ? HotKeyBinding::State::held : HotKeyBinding::State::unbound, QString(), keys});
}

QCoro::Task<> WindowController::_register(const KeyCombination& asked, bool chosen) {
  const KeyCombination keys = asked;
  HotKeyService& service = _services.hotKey;
  _hotKeys.clear();
  _keyDownHandlers.clear();
  co_await _guard(service.unregisterAll());

  _keys = keys;
  _triggerTold = false;
  const HotKey hotKey = _toggleHotKey(keys, chosen);
  std::optional<HotKeyOnlyInX11Windows> onlyInX11Windows;
  try {
    co_await _guard(service.registerHotKey(hotKey));
  } catch (const HotKeyOnlyInX11Windows& partly) {
    // No key to name, but its presses over X11 windows still come: they
    // are handled below, and the caller hears why it is no binding.
    onlyInX11Windows = partly;
  }
  _hotKeys.emplace(hotKey.identifier, hotKey);
  _keyDownHandlers.emplace(hotKey.identifier, [this] {
    // The panel listens for a new key: its own key, pressed now, is the
    // one the user keeps.
    if (_hotKeyChoice.state != HotKeyChoice::State::off && _hotKeyChoice.state != HotKeyChoice::State::changed) {
      chooseHotKey(_keys);
      return;
    }
    _keep(toggle());
  });
  if (onlyInX11Windows) throw *onlyInX11Windows;
  // The desktop may have said which keys it bound while registering.
  if (!_triggerTold) _setHotKeyBinding({HotKeyBinding::State::bound, QString(), keys});
}

void WindowController::beginHotKeyChoice() {
  if (_hotKeyChoice.state == HotKeyChoice::State::trying) return;
  _keep([](WindowController& self) -> QCoro::Task<> {
    co_await self.show();
    self._setHotKeyChoice({HotKeyChoice::State::listening, {}});
  }(*this));
}

void WindowController::cancelHotKeyChoice() {
  // A try under way still ends with one key registered; only what the
  // panel shows of it ends here.
  if (_hotKeyChoice.state != HotKeyChoice::State::off) _setHotKeyChoice({});
}

void WindowController::chooseHotKey(const KeyCombination& keys) { _keep(_chooseHotKey(keys)); }

QCoro::Task<> WindowController::_chooseHotKey(const KeyCombination& asked) {
  using State = HotKeyChoice::State;
  const KeyCombination keys = normalized(asked);
  // The panel and the command line let only summoning keys through; one
  // change at a time, as the desktop may take long to answer.
  if (!isSummoningCombination(keys) || _hotKeyChoice.state == State::trying) co_return;
  if (keys == _keys && _hotKeyBinding.state == HotKeyBinding::State::bound) {
    _remember(keys);
    _setHotKeyChoice({State::changed, keys});
    co_return;
  }
  const KeyCombination before = _keys;
  _setHotKeyChoice({State::trying, keys});
  std::optional<HotKeyUnavailable> failure;
  try {
    co_await _register(keys, true);
  } catch (const HotKeyOnlyInX11Windows& partly) {
    // Where only a grab over X11 windows can be had, the new key is as
    // good as the old one was: kept, though no key to name. Unless the
    // desktop said another program holds it.
    if (partly.reason() == HotKeyUnavailable::Reason::held) {
      failure = partly;
    } else {
      _failedToBind(partly, keys);
    }
  } catch (const HotKeyUnavailable& unavailable) {
    failure = unavailable;
  }
  // Ended meanwhile (the panel hid): the outcome has no one to tell.
  const bool told = _hotKeyChoice.state == State::trying;
  if (!failure) {
    _remember(keys);
    if (told) _setHotKeyChoice({State::changed, keys});
    co_return;
  }
  try {
    co_await _register(before, false);
  } catch (const HotKeyUnavailable& unavailable) {
    _failedToBind(unavailable, before);
  }
  if (told) {
    const bool held = failure->reason() == HotKeyUnavailable::Reason::held;
    _setHotKeyChoice({held ? State::held : State::refused, keys});
  }
}

void WindowController::_remember(const KeyCombination& keys) {
  if (!_preferences) {
    _unsavedKeys = keys;
    return;
  }
  // Not awaited: the key works for this run whether or not it is kept.
  (void)rememberHotKey(*_preferences, keys);
}

void WindowController::rememberHotKeysIn(std::shared_ptr<PreferenceStore> store) {
  _preferences = std::move(store);
  if (auto keys = std::exchange(_unsavedKeys, std::nullopt)) _remember(*keys);
}

void WindowController::_setHotKeyChoice(HotKeyChoice choice) {
  if (choice == _hotKeyChoice) return;
  _hotKeyChoice = std::move(choice);
  if (_choiceObserver) _choiceObserver(_hotKeyChoice);
}

void WindowController::watchHotKeyChoice(std::function<void(const HotKeyChoice&)> observer) {
  _choiceObserver = std::move(observer);
  if (_choiceObserver) _choiceObserver(_hotKeyChoice);
}

void WindowController::onHotKeyEvent(const HotKeyEvent& event) {
  if (!_hotKeys.contains(event.identifier)) return;
  if (event.kind != HotKeyEvent::Kind::keyDown) return;
  // The desktop's permission for the show the press may bring: without it
  // a Wayland compositor leaves the focus where it was.
  if (!event.activationToken.isEmpty()) _services.window.useActivationToken(event.activationToken);
  if (auto handler = _keyDownHandlers.find(event.identifier); handler != _keyDownHandlers.end()) handler->second();
}

void WindowController::onHotKeyTriggerChanged(const QString& identifier, const QString& trigger) {
  // Heard while the registration is still under way, so not looked up in
  // the registered keys.
  if (identifier != _toggleIdentifier()) return;
  _triggerTold = true;
  // An empty trigger: the desktop took the key away again.
  _setHotKeyBinding(
      {trigger.isEmpty() ? HotKeyBinding::State::unbound : HotKeyBinding::State::bound, trigger, _keys});
}

void WindowController::_setHotKeyBinding(HotKeyBinding binding) {
  if (binding == _hotKeyBinding) return;
  _hotKeyBinding = std::move(binding);
  if (_bindingObserver) _bindingObserver(_hotKeyBinding);
}

void WindowController::watchHotKeyBinding(std::function<void(const HotKeyBinding&)> observer) {
  _bindingObserver = std::move(observer);
  if (_bindingObserver) _bindingObserver(_hotKeyBinding);
}

QCoro::Task<> WindowController::_quit() {
  co_await _guard(_services.hotKey.unregisterAll());
  _hotKeys.clear();
  _keyDownHandlers.clear();
  co_await _guard(_services.tray.destroy());
  co_await _guard(_services.window.destroy());
}

}  // namespace orvanta
