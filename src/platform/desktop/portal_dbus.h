#pragma once

// The shortcuts portal's names and the two receivers of its signals, for
// the portal hotkey service alone.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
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
    if (!_answer) co_await qCoro(this, &PortalRequest::answered, wait);
    co_return _answer;
  }

 Q_SIGNALS:
  void answered();

 private Q_SLOTS:
  void onResponse(uint code, const QVariantMap& results) {
    if (_answer) return;
    _answer.emplace(code, results);
    Q_EMIT answered();
  }

 private:
  QDBusConnection _bus;
  QStringList _paths;
  std::optional<std::pair<uint, QVariantMap>> _answer;
};

// The GlobalShortcuts signals, which every program's sessions share; the
// service tells its own from the session handle.
class PortalSignals final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QVariantList&)>;

  PortalSignals(QDBusConnection& bus, Handler activated, Handler shortcutsChanged)
      : _activated(std::move(activated)), _shortcutsChanged(std::move(shortcutsChanged)) {
    if (!bus.isConnected()) return;
    bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                SLOT(onActivated(QDBusMessage)));
    bus.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                SLOT(onShortcutsChanged(QDBusMessage)));
  }

 private Q_SLOTS:
  void onActivated(const QDBusMessage& message) { _activated(message.arguments()); }
  void onShortcutsChanged(const QDBusMessage& message) { _shortcutsChanged(message.arguments()); }

 private:
  Handler _activated;
  Handler _shortcutsChanged;
};

}  // namespace orvanta
