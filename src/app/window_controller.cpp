#include "app/window_controller.h"

#include <QDir>
#include <QUuid>

#include <stdexcept>
#include <utility>

namespace orvanta {

std::unique_ptr<WindowController> WindowController::_instance;

WindowController::WindowController(DesktopServices services) : _services(std::move(services)) {}

WindowController::~WindowController() {
  _services.window.removeListener(*this);
  _services.tray.removeListener(*this);
  _services.hotKey.setListener(nullptr);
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
  co_await _services.window.ensureInitialized();
  co_await _setupWindow();
  co_await _setupTray();
  co_await _setupHotkey();
}

WindowController& WindowController::instance() {
  if (!_instance) throw std::logic_error("WindowController::instance before initialize");
  return *_instance;
}

bool WindowController::hasInstance() { return _instance != nullptr; }

void WindowController::releaseInstance() { _instance.reset(); }

const HotKey& WindowController::_toggleHotKey() {
  static const HotKey hotKey{
      usbHidSpace,
      {KeyModifier::control, KeyModifier::alt},
      HotKeyScope::system,
      QUuid::createUuid().toString(QUuid::WithoutBraces),
  };
  return hotKey;
}

Point WindowController::centredPosition(const std::vector<Display>& displays, const Display& primary, Point pointer,
                                        Size window) {
  const Display* chosen = nullptr;
  for (const Display& display : displays) {
    // A display that cannot say where it is cannot hold the pointer.
    if (!display.workAreaOrigin) continue;
    const Point& origin = *display.workAreaOrigin;
    if (origin.x <= pointer.x && pointer.x < origin.x + display.size.width && origin.y <= pointer.y &&
        pointer.y < origin.y + display.size.height) {
      chosen = &display;
      break;
    }
  }
  if (!chosen) chosen = &primary;

  const Point origin = chosen->workAreaOrigin.value_or(Point{0, 0});
  const Size work = chosen->workAreaSize.value_or(chosen->size);
  return Point{origin.x + work.width / 2 - window.width / 2, origin.y + (work.height / 2 - window.height / 2)};
}

QCoro::Task<> WindowController::_setupWindow() {
  WindowService& window = _services.window;
  window.addListener(*this);

  co_await window.waitUntilReadyToShow();
  co_await window.setTitleBarHidden(true, false);
  // Each answer is awaited into a variable first: g++ 12 mishandles the
  // temporaries of a co_await inside an if condition.
  const bool fullScreen = co_await window.isFullScreen();
  if (fullScreen) co_await window.setFullScreen(false);
  const bool maximized = co_await window.isMaximized();
  if (maximized) co_await window.unmaximize();
  const bool minimized = co_await window.isMinimized();
  if (minimized) co_await window.restore();
  co_await window.setSize(windowSize);
  co_await _centre();
  co_await window.setSkipTaskbar(true);

  // Runs on while start-up goes on with the tray and the hotkey; a failure
  // in it leaves the window as far as it got.
  _setupWindowPhase2();
}

QCoro::Task<> WindowController::_setupWindowPhase2() {
  WindowService& window = _services.window;
  co_await window.setResizable(false);
  co_await window.setMinimumSize(windowSize);
  co_await window.setMaximumSize(windowSize);
  co_await window.setSize(windowSize);
  co_await _centre();
  co_await window.setHasShadow(true);
  co_await window.setSkipTaskbar(true);
  // Shown directly, not through show(): the window counts as visible from
  // the start but has not been summoned.
  co_await _showActivated();
  co_await window.focus();
}

QCoro::Task<> WindowController::_centre() {
  ScreenService& screen = _services.screen;
  const Display primary = co_await screen.getPrimaryDisplay();
  const std::vector<Display> displays = co_await screen.getAllDisplays();
  const Point pointer = co_await screen.getCursorScreenPoint();
  const Rect bounds = co_await _services.window.getBounds();
  co_await _services.window.setPosition(centredPosition(displays, primary, pointer, bounds.size), false);
}

QCoro::Task<> WindowController::_showActivated() {
  const bool minimized = co_await _services.window.isMinimized();
  if (minimized) co_await _services.window.restore();
  co_await _services.window.show();
}

QCoro::Task<> WindowController::show() {
  co_await _centre();
  co_await _showActivated();
  co_await _services.window.focus();
  _visible = true;
  _summoned = true;
}

QCoro::Task<> WindowController::hide() {
  co_await _services.window.hide();
  _visible = false;
}

QCoro::Task<> WindowController::toggle() {
  if (_visible) {
    co_await hide();
  } else {
    co_await show();
  }
}

void WindowController::onWindowBlur() {
  if (_summoned && _visible) hide();
}

void WindowController::onWindowEvent(WindowEvent event) {
  if (event == WindowEvent::blur) onWindowBlur();
}

QCoro::Task<> WindowController::_setupTray() {
  TrayService& tray = _services.tray;
  tray.addListener(*this);
  try {
    const QString iconPath = QDir::cleanPath(QDir(_services.executableDir).absoluteFilePath(trayIconRelativePath));
    co_await tray.setIcon(iconPath);
    co_await tray.setToolTip(trayToolTip);
    std::vector<TrayMenuItem> menu{
        {1, QStringLiteral("show"), TrayMenuItem::Kind::normal, QStringLiteral("Abrir Orvanta"), true},
        {2, QString(), TrayMenuItem::Kind::separator, QString(), false},
        {3, QStringLiteral("exit"), TrayMenuItem::Kind::normal, QStringLiteral("Salir"), true},
    };
    co_await tray.setContextMenu(menu);
    _menu = std::move(menu);
  } catch (...) {
    // The program runs on without a usable tray icon: the hotkey still
    // reaches the window.
  }
}

void WindowController::onTrayIconMouseDown() { show(); }

void WindowController::onTrayIconRightMouseDown() { _services.tray.popUpContextMenu(); }

void WindowController::onTrayMenuItemClick(const TrayMenuItem& item) {
  if (item.key == QLatin1String("show")) {
    show();
  } else if (item.key == QLatin1String("exit")) {
    _quit();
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
  HotKeyService& service = _services.hotKey;
  service.setListener(this);
  co_await service.unregisterAll();
  _hotKeys.clear();
  _keyDownHandlers.clear();

  const HotKey& hotKey = _toggleHotKey();
  co_await service.registerHotKey(hotKey);
  _hotKeys.emplace(hotKey.identifier, hotKey);
  _keyDownHandlers.emplace(hotKey.identifier, [this] { toggle(); });
}

void WindowController::onHotKeyEvent(const HotKeyEvent& event) {
  if (!_hotKeys.contains(event.identifier)) return;
  if (event.kind != HotKeyEvent::Kind::keyDown) return;
  if (auto handler = _keyDownHandlers.find(event.identifier); handler != _keyDownHandlers.end()) handler->second();
}

QCoro::Task<> WindowController::_quit() {
  co_await _services.hotKey.unregisterAll();
  _hotKeys.clear();
  _keyDownHandlers.clear();
  co_await _services.tray.destroy();
  co_await _services.window.destroy();
}

}  // namespace orvanta
