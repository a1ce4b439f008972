/*
 * Stands in for the desktop behind the controller tests. The window, tray and hotkey fakes write
 * to the one Journal they are given, so the order of calls can be compared across services, while
 * the screen fake answers from its public fields. An operation that records does so before it
 * changes its own state, so an injected failure leaves that state as it was. Events go the other
 * way: fire calls the listeners directly, with no event loop. Gates start open and pause nothing
 * until a test closes one. The journal must outlive the fakes, which keep a reference to it.
 */
#pragma once

// Desktop services that record what they are asked in one shared journal,
// can be made to fail at a named operation, and can hold the window's show
// until released, so the controller's ordering and interleaving show.

#include <QCoro/QCoroTask>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <ostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/hotkey_service.h"
#include "platform/desktop/screen_service.h"
#include "platform/desktop/tray_service.h"
#include "platform/desktop/window_service.h"

// Failures that say where, rather than dump bytes.
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QSizeF& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QRectF& r, std::ostream* os) {
  PrintTo(r.topLeft(), os);
  *os << ' ';
  PrintTo(r.size(), os);
}

namespace orvanta::fakes {

// A failure is chosen by the exact text of an entry, arguments included: failing
// "window.setPosition" lets "window.setPosition(animated)" through.
struct Journal {
  std::vector<std::string> entries;
  std::set<std::string> failing;

  // The entry is added before the throw, so a failed call still shows in the journal as having
  // been attempted.
  void record(const std::string& entry) {
    entries.push_back(entry);
    if (failing.contains(entry)) throw std::runtime_error("injected failure: " + entry);
  }
  bool contains(const std::string& entry) const {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  }
  // Position of the first entry, or -1.
  long indexOf(const std::string& entry) const {
    // Only the first match counts, so a later call of the same name is found only if the entries
    // were cleared in between.
    auto it = std::find(entries.begin(), entries.end(), entry);
    return it == entries.end() ? -1 : static_cast<long>(it - entries.begin());
  }
};

// Suspends the coroutines that await it until released.
class Gate {
 public:
  // The gate is held by reference and the coroutine handles are not owned, so both the gate and
  // the waiting coroutines must still exist when the gate opens.
  struct Awaiter {
    Gate& gate;
    bool await_ready() const noexcept { return gate._open; }
    void await_suspend(std::coroutine_handle<> waiter) { gate._waiters.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  Awaiter wait() { return Awaiter{*this}; }
  // Affects later awaits only; a coroutine that has already passed the gate runs on.
  void close() { _open = false; }
  // Resumes the waiters one after another inside this call, so what they do next has happened by
  // the time it returns, up to their next suspension.
  void open() {
    _open = true;
    // The list is taken out before anything resumes, because a resumed coroutine may close the
    // gate and wait again, which would grow the vector being walked.
    auto waiters = std::move(_waiters);
    _waiters.clear();
    for (auto waiter : waiters) waiter.resume();
  }
  std::size_t waiting() const { return _waiters.size(); }

 private:
  bool _open = true;
  std::vector<std::coroutine_handle<>> _waiters;
};

class FakeWindowService final : public WindowService {
 public:
  explicit FakeWindowService(Journal& journal) : _journal(journal) {}

  std::vector<WindowListener*> listeners;
  QRectF bounds{QPointF(0, 0), QSizeF(800, 600)};
  bool fullScreen = false, maximized = false, minimized = false;
  bool resizable = true, skipTaskbar = false, shown = false, focused = false, destroyed = false;
  QSizeF minimumSize, maximumSize;
  QByteArray activationToken;
  Gate showGate;

  void fire(WindowEvent event) {
    // Walks a copy, since a listener may add or remove listeners while it handles the event and so
    // invalidate iterators into the original.
    for (auto* listener : std::vector(listeners)) listener->onWindowEvent(event);
  }

  void addListener(WindowListener& l) override { listeners.push_back(&l); }
  void removeListener(WindowListener& l) override { std::erase(listeners, &l); }

  // The task holds an exception thrown by record and rethrows it when awaited, so an injected
  // failure reaches the awaiting code and not the plain call.
  QCoro::Task<> ensureInitialized() override { co_return _journal.record("window.ensureInitialized"); }
  QCoro::Task<> waitUntilReadyToShow() override { co_return _journal.record("window.waitUntilReadyToShow"); }
  QCoro::Task<> setTitleBarHidden(bool hidden, bool buttons) override {
    co_return _journal.record(std::string("window.setTitleBarHidden(") + (hidden ? "hidden" : "shown") +
                              (buttons ? ",buttons)" : ",no buttons)"));
  }
  QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
  QCoro::Task<> setFullScreen(bool value) override {
    // Entering and leaving have separate entries, so a test can tell a state that was left from
    // one that was set.
    _journal.record(value ? "window.enterFullScreen" : "window.leaveFullScreen");
    fullScreen = value;
    co_return;
  }
  QCoro::Task<bool> isMaximized() override { co_return maximized; }
  QCoro::Task<> unmaximize() override {
    _journal.record("window.unmaximize");
    maximized = false;
    co_return;
  }
  QCoro::Task<bool> isMinimized() override { co_return minimized; }
  QCoro::Task<> restore() override {
    _journal.record("window.restore");
    minimized = false;
    co_return;
  }
  QCoro::Task<QRectF> getBounds() override { co_return bounds; }
  QCoro::Task<> setSize(QSizeF size) override {
    _journal.record("window.setSize");
    // Keeps the top-left corner and moves the other edges, so size and position can be set in
    // either order.
    bounds.setSize(size);
    co_return;
  }
  QCoro::Task<> setPosition(QPointF position, bool animate) override {
    _journal.record(animate ? "window.setPosition(animated)" : "window.setPosition");
    // moveTopLeft keeps the size; setTopLeft would hold the bottom-right corner still and resize
    // the window.
    bounds.moveTopLeft(position);
    co_return;
  }
  QCoro::Task<> setResizable(bool value) override {
    _journal.record("window.setResizable");
    resizable = value;
    co_return;
  }
  QCoro::Task<> setMinimumSize(QSizeF size) override {
    _journal.record("window.setMinimumSize");
    minimumSize = size;
    co_return;
  }
  QCoro::Task<> setMaximumSize(QSizeF size) override {
    _journal.record("window.setMaximumSize");
    maximumSize = size;
    co_return;
  }
  QCoro::Task<> setHasShadow(bool) override { co_return _journal.record("window.setHasShadow"); }
  QCoro::Task<> setSkipTaskbar(bool value) override {
    _journal.record("window.setSkipTaskbar");
    skipTaskbar = value;
    co_return;
  }
  void useActivationToken(const QByteArray& token) override {
    // Not a coroutine, so an injected failure here throws straight out of the call.
    _journal.record("window.useActivationToken");
    activationToken = token;
  }
  QCoro::Task<> show() override {
    _journal.record("window.show");
    // The call is in the journal before the wait, but shown turns true only after the gate opens.
    // A test can thus look at the controller while a show is under way.
    co_await showGate.wait();
    shown = true;
  }
  QCoro::Task<> focus() override {
    _journal.record("window.focus");
    focused = true;
    co_return;
  }
  QCoro::Task<> hide() override {
    _journal.record("window.hide");
    shown = false;
    focused = false;
    co_return;
  }
  QCoro::Task<> destroy() override {
    _journal.record("window.destroy");
    destroyed = true;
    shown = false;
    co_return;
  }

 private:
  Journal& _journal;
};

class FakeScreenService final : public ScreenService {
 public:
  // Must be declared before displays, whose initializer copies it. Changing primary later does not
  // change the copy in displays.
  Display primary{QSizeF(1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)};
  std::vector<Display> displays{primary};
  QPointF pointer{100, 100};
  // Each one a round trip to the X server in the real service.
  int pointerQueries = 0;

  QCoro::Task<Display> getPrimaryDisplay() override { co_return primary; }
  // A copy: QCoro moves out of whatever co_return names, members included.
  QCoro::Task<std::vector<Display>> getAllDisplays() override { co_return std::vector<Display>(displays); }
  QCoro::Task<QPointF> getCursorScreenPoint() override {
    ++pointerQueries;
    co_return pointer;
  }
};

class FakeTrayService final : public TrayService {
 public:
  explicit FakeTrayService(Journal& journal) : _journal(journal) {}

  std::vector<TrayListener*> listeners;
  QString iconPath;
  QString toolTip;
  std::vector<TrayMenuItem> menu;
  int menuPopUps = 0;
  bool removed = false;

  // Clears what the controller has set but keeps the listeners, so a registered controller still
  // receives events.
  void reset() {
    iconPath.clear();
    toolTip.clear();
    menu.clear();
    menuPopUps = 0;
    removed = false;
  }

  void fire(const TrayEvent& event) {
    for (auto* listener : std::vector(listeners)) listener->onTrayEvent(event);
  }

  void addListener(TrayListener& l) override { listeners.push_back(&l); }
  void removeListener(TrayListener& l) override { std::erase(listeners, &l); }
  QCoro::Task<> setIcon(const QString& path) override {
    _journal.record("tray.setIcon");
    iconPath = path;
    co_return;
  }
  QCoro::Task<> setToolTip(const QString& text) override {
    _journal.record("tray.setToolTip");
    toolTip = text;
    co_return;
  }
  QCoro::Task<> setContextMenu(const std::vector<TrayMenuItem>& items) override {
    _journal.record("tray.setContextMenu");
    menu = items;
    co_return;
  }
  QCoro::Task<> popUpContextMenu() override {
    _journal.record("tray.popUpContextMenu");
    ++menuPopUps;
    co_return;
  }
  QCoro::Task<> destroy() override {
    _journal.record("tray.destroy");
    removed = true;
    co_return;
  }

 private:
  Journal& _journal;
};

class FakeHotKeyService final : public HotKeyService {
 public:
  explicit FakeHotKeyService(Journal& journal) : _journal(journal) {}

  HotKeyListener* listener = nullptr;
  std::vector<HotKey> registered;
  // Set: the registrations of the keys it gives a reason for fail so.
  std::function<std::optional<HotKeyUnavailable::Reason>(const HotKey&)> refuses;
  // A refused key is grabbed all the same, but seen only over X11 windows,
  // as through XWayland.
  bool onlyInX11Windows = false;
  // Every registration fails for `reason`; none does for nothing.
  void refuseEvery(std::optional<HotKeyUnavailable::Reason> reason) {
    // Dropping the old function first makes an empty reason mean that no key is refused, whatever
    // was set before.
    refuses = nullptr;
    if (reason) refuses = [reason](const HotKey&) { return reason; };
  }
  // The desktop's words for the key it binds, told while registering.
  QString boundTrigger;
  // Closed: registration waits for the desktop's answer, as behind a
  // dialog that asks the user.
  Gate answerGate;

  void fire(HotKeyEvent::Kind kind, const QString& identifier, const QByteArray& activationToken = {}) {
    // With no listener set the event is dropped, as for a press that comes after the controller
    // has let go.
    if (listener) listener->onHotKeyEvent(HotKeyEvent{kind, identifier, activationToken});
  }
  void changeTrigger(const QString& identifier, const QString& trigger) {
    if (listener) listener->onHotKeyTriggerChanged(identifier, trigger);
  }

  void setListener(HotKeyListener* l) override { listener = l; }
  QCoro::Task<> unregisterAll() override {
    _journal.record("hotKey.unregisterAll");
    registered.clear();
    co_return;
  }
  // hotKey is a reference that is read again after the wait, so the caller must keep the key alive
  // until the task ends.
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override {
    _journal.record("hotKey.register");
    co_await answerGate.wait();
    // Asked only after the gate, so the refusal in force when the answer comes is the one that
    // counts.
    if (const auto reason = refuses ? refuses(hotKey) : std::nullopt) {
      if (onlyInX11Windows) {
        // Stored before the throw: the caller sees a failure, yet the key is in registered and a
        // test can press it.
        registered.push_back(hotKey);
        throw HotKeyOnlyInX11Windows("only over X11 windows", *reason);
      }
      throw HotKeyUnavailable("refused", *reason);
    }
    // The trigger is told before the task ends, so the listener must cope with news of a key whose
    // registration is still running.
    if (!boundTrigger.isEmpty()) changeTrigger(hotKey.identifier, boundTrigger);
    registered.push_back(hotKey);
    co_return;
  }

 private:
  Journal& _journal;
};

}  // namespace orvanta::fakes
