// The launcher window on X11. Longer than most files here: it answers every
// operation of the window service, most in a few lines, and keeps the EWMH
// messages they send (skip states, activation, startup notification) in
// one place.
#include "platform/desktop/x11_window_service.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace orvanta {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Interned once, all in one round trip: a summon would otherwise pay one
// trip to the server per atom before the window maps.
struct Atoms {
  xcb_atom_t state, skipTaskbar, skipPager, activeWindow;
  // Only a start handed over from a launcher needs these.
  xcb_atom_t startupId, utf8String, infoBegin, info;
};

const Atoms& atoms(xcb_connection_t* c) {
  static const Atoms interned = [c] {
    const char* names[] = {"_NET_WM_STATE",   "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                           "_NET_ACTIVE_WINDOW", "_NET_STARTUP_ID",        "UTF8_STRING",
                           "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
      cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    xcb_atom_t found[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
      xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
      found[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
      std::free(reply);
    }
    return Atoms{found[0], found[1], found[2], found[3], found[4], found[5], found[6], found[7]};
  }();
  return interned;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(data.begin(), data.end(), message.data.data32);
  xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

int logical(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

X11WindowService::X11WindowService() {
  // Qt::Tool keeps the window out of alt-tab lists on most window managers;
  // the taskbar and pager still need the EWMH states below.
  _widget = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  _widget->setWindowTitle(QStringLiteral("Orvanta"));
  _widget->installEventFilter(this);

  // Focus is followed in the server's own focus events for the window.
  // Qt's focus window hides a hide and a quick new show (it waits a while
  // for the focus to come back before it reports a change, and then
  // reports none), and its changes reach the program later than the
  // server's events, so a stale one may follow a newer focus-in.
  qGuiApp->installNativeEventFilter(this);
}

X11WindowService::~X11WindowService() {
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  delete _widget;
}

bool X11WindowService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!_widget || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY && _ownStatesWrite) {
    // Qt answers every change of the window's states by reading them back,
    // a round trip to the server that a summon makes before its first
    // frame. Our own write before the map tells it nothing: Qt reads the
    // states as it maps the window, writes them back with its own, and
    // reads them again on that change.
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* c = x11Connection();
    if (c && change->window == static_cast<xcb_window_t>(_widget->internalWinId()) &&
        change->atom == atoms(c).state && change->state == XCB_PROPERTY_NEW_VALUE &&
        change->sequence == *_ownStatesWrite) {
      _ownStatesWrite.reset();
      return true;
    }
    return false;
  }
  if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return false;
  // Focus-in and focus-out events share one layout.
  const auto* change = reinterpret_cast<const xcb_focus_in_event_t*>(event);
  if (change->event != static_cast<xcb_window_t>(_widget->internalWinId())) return false;
  // A change for the pointer's sake leaves the keyboard where it was; a
  // grab (a key binding, the tray menu of this program) takes the keyboard
  // only while it lasts, and hiding the launcher under the tray menu would
  // close the menu.
  if (change->detail == XCB_NOTIFY_DETAIL_POINTER || change->detail == XCB_NOTIFY_DETAIL_INFERIOR) return false;
  if (change->mode == XCB_NOTIFY_MODE_GRAB) return false;
  if (type == XCB_FOCUS_IN) {
    if (_focused || !_widget->isVisible()) return false;
    _focused = true;
    notify(WindowEvent::focus);
  } else {
    if (!_focused || change->mode == XCB_NOTIFY_MODE_UNGRAB) return false;
    _focused = false;
    notify(WindowEvent::blur);
  }
  return false;
}

QWidget* X11WindowService::widget() const { return _widget; }

void X11WindowService::addListener(WindowListener& listener) {
  if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end()) _listeners.push_back(&listener);
}

void X11WindowService::removeListener(WindowListener& listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), &listener), _listeners.end());
}

void X11WindowService::notify(WindowEvent event) {
  const auto listeners = _listeners;
  for (WindowListener* listener : listeners) listener->onWindowEvent(event);
}

QWidget& X11WindowService::window() {
  if (!_widget) throw std::logic_error("the window was destroyed");
  return *_widget;
}

QCoro::Task<> X11WindowService::ensureInitialized() {
  if (!qApp) throw std::logic_error("the window service needs a QApplication");
  co_return;
}

QCoro::Task<> X11WindowService::waitUntilReadyToShow() {
  window().winId();
  watchNativeWindow();
  co_return;
}

void X11WindowService::watchNativeWindow() {
  if (_watchingNative || !window().windowHandle()) return;
  window().windowHandle()->installEventFilter(this);
  _watchingNative = true;
}

QCoro::Task<> X11WindowService::setTitleBarHidden(bool hidden, bool windowButtonsVisible) {
  Qt::WindowFlags flags = window().windowFlags();
  flags.setFlag(Qt::FramelessWindowHint, hidden);
  if (!hidden) {
    flags.setFlag(Qt::WindowMinMaxButtonsHint, windowButtonsVisible);
    flags.setFlag(Qt::WindowCloseButtonHint, windowButtonsVisible);
  }
  // Changing the flags of a created window recreates it, so only on change.
  if (flags != window().windowFlags()) {
    window().setWindowFlags(flags);
    _watchingNative = false;
    watchNativeWindow();
  }
  co_return;
}

QCoro::Task<bool> X11WindowService::isFullScreen() { co_return window().isFullScreen(); }

QCoro::Task<> X11WindowService::setFullScreen(bool fullScreen) {
  window().setWindowState(window().windowState().setFlag(Qt::WindowFullScreen, fullScreen));
  co_return;
}

QCoro::Task<bool> X11WindowService::isMaximized() { co_return window().isMaximized(); }

QCoro::Task<> X11WindowService::unmaximize() {
  window().setWindowState(window().windowState().setFlag(Qt::WindowMaximized, false));
  co_return;
}

QCoro::Task<bool> X11WindowService::isMinimized() { co_return window().isMinimized(); }

QCoro::Task<> X11WindowService::restore() {
  window().setWindowState(window().windowState().setFlag(Qt::WindowMinimized, false));
  co_return;
}

QCoro::Task<QRectF> X11WindowService::getBounds() { co_return QRectF(window().geometry()); }

QCoro::Task<> X11WindowService::setSize(QSizeF size) {
  window().resize(logical(size.width()), logical(size.height()));
  co_return;
}

QCoro::Task<> X11WindowService::setPosition(QPointF position, bool) {
  window().move(logical(position.x()), logical(position.y()));
  co_return;
}

QCoro::Task<> X11WindowService::setResizable(bool resizable) {
  if (resizable) {
    window().setMinimumSize(0, 0);
    window().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Equal minimum and maximum sizes are what window managers read as
    // "not resizable" in WM_NORMAL_HINTS.
    window().setFixedSize(window().size());
  }
  co_return;
}

QCoro::Task<> X11WindowService::setMinimumSize(QSizeF size) {
  window().setMinimumSize(logical(size.width()), logical(size.height()));
  co_return;
}

QCoro::Task<> X11WindowService::setMaximumSize(QSizeF size) {
  window().setMaximumSize(logical(size.width()), logical(size.height()));
  co_return;
}

QCoro::Task<> X11WindowService::setHasShadow(bool) {
  // On X11 a shadow is drawn by the compositing manager around any
  // managed window; a client has no say in it.
  co_return;
}

QCoro::Task<> X11WindowService::setSkipTaskbar(bool skip) {
  _skipTaskbar = skip;
  if (window().isVisible()) {
    sendSkipStatesMessage();
  } else {
    writeSkipStatesBeforeMap();
  }
  co_return;
}

void X11WindowService::writeSkipStatesBeforeMap() {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  const xcb_window_t id = static_cast<xcb_window_t>(window().winId());
  const xcb_atom_t state = atoms(c).state;
  const xcb_atom_t skips[] = {atoms(c).skipTaskbar, atoms(c).skipPager};

  // Qt merges its own states into whatever the property holds when it
  // maps the window, so the skip states written here survive the show.
  // Adding them needs no read of the property first, which every summon
  // would wait for before the map: the window manager removes the
  // property of a withdrawn window (EWMH), so nothing else in it is kept.
  if (_skipTaskbar) {
    const xcb_void_cookie_t written = xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2, skips);
    // Events carry the low 16 bits of the request's number.
    _ownStatesWrite = static_cast<std::uint16_t>(written.sequence);
    xcb_flush(c);
    return;
  }
  std::vector<xcb_atom_t> atoms;
  auto cookie = xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
  }
  for (xcb_atom_t skip : skips) {
    const auto found = std::find(atoms.begin(), atoms.end(), skip);
    if (_skipTaskbar && found == atoms.end()) atoms.push_back(skip);
    if (!_skipTaskbar && found != atoms.end()) atoms.erase(found);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()),
                      atoms.data());
  xcb_flush(c);
}

void X11WindowService::sendSkipStatesMessage() {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  constexpr std::uint32_t remove = 0, add = 1, sourceApplication = 1;
  sendToRoot(c, static_cast<xcb_window_t>(window().winId()), atoms(c).state,
             {_skipTaskbar ? add : remove, atoms(c).skipTaskbar, atoms(c).skipPager,
              sourceApplication, 0});
}

void X11WindowService::sendActivationMessage() {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  // Source 2 ("pager") asks for the activation as a direct user request:
  // window managers with focus-stealing prevention honour it even when the
  // program has seen no input event newer than the focused window's.
  constexpr std::uint32_t sourcePager = 2;
  sendToRoot(c, static_cast<xcb_window_t>(window().winId()), atoms(c).activeWindow,
             {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11WindowService::useActivationToken(const QByteArray& token) { _activationToken = token; }

void X11WindowService::writeStartupId(const QByteArray& token) {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  // On the window itself, where it outranks the id Qt keeps on its client
  // leader: the window manager reads it, with the launch's time, when it
  // maps the window.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window().winId()),
                      atoms(c).startupId, atoms(c).utf8String, 8,
                      static_cast<std::uint32_t>(token.size()), token.constData());
  xcb_flush(c);
  _startupIdOnWindow = true;
}

void X11WindowService::deleteStartupId() {
  xcb_connection_t* c = x11Connection();
  if (!c || !_widget) return;
  // A later show by the hotkey or the tray is no part of that launch, and
  // an old launch time would make the window manager refuse it focus.
  xcb_delete_property(c, static_cast<xcb_window_t>(_widget->winId()), atoms(c).startupId);
  xcb_flush(c);
  _startupIdOnWindow = false;
}

void X11WindowService::sendStartupRemove(const QByteArray& token) {
  xcb_connection_t* c = x11Connection();
  if (!c || !_widget) return;
  // The startup-notification message "remove: ID=<token>" in 20-byte
  // pieces: the first under _NET_STARTUP_INFO_BEGIN, the rest under
  // _NET_STARTUP_INFO, the terminating NUL included. Tokens carry no
  // spaces, quotes or backslashes, so the value needs no quoting.
  const QByteArray message = "remove: ID=" + token;
  const qsizetype length = message.size() + 1;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 8;
  event.window = static_cast<xcb_window_t>(_widget->winId());
  event.type = atoms(c).infoBegin;
  for (qsizetype sent = 0; sent < length; sent += 20) {
    if (sent > 0) event.type = atoms(c).info;
    std::fill(std::begin(event.data.data8), std::end(event.data.data8), 0);
    const qsizetype piece = std::min<qsizetype>(20, message.size() - sent);
    if (piece > 0) std::copy_n(message.constData() + sent, piece, event.data.data8);
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
}

QCoro::Task<> X11WindowService::show() {
  QWidget& w = window();
  if (!w.isVisible()) writeSkipStatesBeforeMap();
  const QByteArray token = std::exchange(_activationToken, {});
  if (!token.isEmpty() && !w.isVisible()) writeStartupId(token);
  w.show();
  w.raise();
  w.activateWindow();
  // The window manager ignores state and activation requests for a window
  // it has not mapped yet; those wait for the first expose.
  if (isMapped()) {
    if (_skipTaskbar) sendSkipStatesMessage();
  } else {
    _skipStatesOnMap = _skipTaskbar;
  }
  if (!token.isEmpty()) sendStartupRemove(token);
  co_return;
}

QCoro::Task<> X11WindowService::focus() {
  QWidget& w = window();
  w.activateWindow();
  if (!isMapped()) {
    _activateOnMap = true;
  } else if (!w.isActiveWindow()) {
    sendActivationMessage();
  }
  co_return;
}

QCoro::Task<> X11WindowService::hide() {
  _ownStatesWrite.reset();
  _skipStatesOnMap = false;
  _activateOnMap = false;
  if (const QByteArray token = std::exchange(_activationToken, {}); !token.isEmpty()) sendStartupRemove(token);
  if (_startupIdOnWindow) deleteStartupId();
  // A hidden window has no focus. The window manager moves the focus away
  // only once it has seen the unmap, which on a busy desktop can come after
  // the next show: that late change must not read as the new show losing it.
  _focused = false;
  window().hide();
  co_return;
}

bool X11WindowService::isMapped() const {
  return _widget && _widget->windowHandle() && _widget->windowHandle()->isExposed();
}

void X11WindowService::onFirstExpose() {
  if (!_widget || !x11Connection()) return;
  if (std::exchange(_skipStatesOnMap, false)) sendSkipStatesMessage();
  if (std::exchange(_activateOnMap, false)) sendActivationMessage();
}

QCoro::Task<> X11WindowService::destroy() {
  delete _widget;
  co_return;
}

bool X11WindowService::eventFilter(QObject* watched, QEvent* event) {
  if (_widget && watched == _widget->windowHandle()) {
    if (event->type() == QEvent::Expose && (_skipStatesOnMap || _activateOnMap)) {
      // After Qt has handled the expose, so the window counts as mapped.
      QMetaObject::invokeMethod(this, &X11WindowService::onFirstExpose, Qt::QueuedConnection);
    }
    return false;
  }
  if (watched != _widget) return false;
  switch (event->type()) {
    case QEvent::Close:
      // The launcher leaves only through the tray's "Salir"; a close request
      // from the window manager (Alt+F4) would hide it behind the
      // controller's back.
      event->ignore();
      notify(WindowEvent::close);
      return true;
    case QEvent::Move:
      notify(WindowEvent::move);
      break;
    case QEvent::Resize:
      notify(WindowEvent::resize);
      break;
    case QEvent::WindowStateChange: {
      const Qt::WindowStates now = _widget->windowState();
      const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
      if (now & Qt::WindowMinimized) {
        notify(WindowEvent::minimize);
      } else if (now & Qt::WindowFullScreen) {
        notify(WindowEvent::enterFullScreen);
      } else if (before & Qt::WindowFullScreen) {
        notify(WindowEvent::leaveFullScreen);
      } else if (now & Qt::WindowMaximized) {
        notify(WindowEvent::maximize);
      } else {
        notify(WindowEvent::restore);
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace orvanta
