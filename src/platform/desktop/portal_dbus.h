#pragma once

// The shortcuts portal's names and the two receivers of its signals, for
// the portal hotkey service alone.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace orvanta {

inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The answer to one request, which the portal gives as a signal on an
// object of its own. Listened for before the request is made, so that an
// answer quicker than the method's reply is not lost.
class PortalRequest final : public QObject {
  Q_OBJECT

 public:
  PortalRequest(QDBusConnection bus, const QString& path) : _bus(std::move(bus)) { listen(path); }
  ~PortalRequest() override {
    for (const QString& path : _paths) {
      _bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap)));
    }
  }

  void listen(const QString& path) {
    if (_paths.contains(path)) return;
    _paths.append(path);
    _bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
  }

  // The response code and results; nothing if none came in `wait`.
  QCoro::Task<std::optional<std::pair<uint, QVariantMap>>> answer(std::chrono::milliseconds wait) {
    if (!_answer && !_abandoned) co_await qCoro(this, &PortalRequest::answered, wait);
    co_return _answer;
  }

  // The same, waiting as long as it takes: an answer that comes from the
  // user has no time limit. Nothing once the request is abandoned.
  QCoro::Task<std::optional<std::pair<uint, QVariantMap>>> answer() {
    if (!_answer && !_abandoned) co_await qCoro(this, &PortalRequest::answered);
    co_return _answer;
  }

  // No answer will come, or none is wanted any longer: a wait for one ends
  // with nothing.
  void abandon() {
    if (_answer || _abandoned) return;
    _abandoned = true;
    Q_EMIT answered();
  }

 Q_SIGNALS:
  void answered();

 private Q_SLOTS:
  void onResponse(uint code, const QVariantMap& results) {
    if (_answer || _abandoned) return;
    _answer.emplace(code, results);
    Q_EMIT answered();
  }

 private:
  QDBusConnection _bus;
  QStringList _paths;
  std::optional<std::pair<uint, QVariantMap>> _answer;
  bool _abandoned = false;
};

// The GlobalShortcuts signals, which every program's sessions share; the
// service tells its own from the session handle.
class PortalSignals final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QVariantList&)>;

  // `sessionEnded` hears that the portal closed our session, or left the
  // bus, which ends every session it held.
  PortalSignals(QDBusConnection& bus, Handler activated, Handler shortcutsChanged, std::function<void()> sessionEnded)
      : _bus(bus),
        _activated(std::move(activated)),
        _shortcutsChanged(std::move(shortcutsChanged)),
        _sessionEnded(std::move(sessionEnded)),
        _portalWatcher(portalService, bus, QDBusServiceWatcher::WatchForUnregistration) {
    if (!bus.isConnected()) return;
    bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                SLOT(onActivated(QDBusMessage)));
    bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                SLOT(onShortcutsChanged(QDBusMessage)));
    QObject::connect(&_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { _sessionEnded(); });
  }

  // Hears the portal close the session at `path`, until another one is
  // watched.
  void watchSession(const QString& path) {
    if (path == _session) return;
    if (!_session.isEmpty()) {
      _bus.disconnect(portalService, _session, sessionInterface, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed()));
    }
    _session = path;
    if (!_session.isEmpty()) {
      _bus.connect(portalService, _session, sessionInterface, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
    }
  }

 private Q_SLOTS:
  void onActivated(const QDBusMessage& message) { _activated(message.arguments()); }
  void onShortcutsChanged(const QDBusMessage& message) { _shortcutsChanged(message.arguments()); }
  void onSessionClosed() { _sessionEnded(); }

 private:
  QDBusConnection& _bus;
  Handler _activated;
  Handler _shortcutsChanged;
  std::function<void()> _sessionEnded;
  QDBusServiceWatcher _portalWatcher;
  QString _session;
};

}  // namespace orvanta
