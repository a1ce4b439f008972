#include "platform/desktop/portal_hotkey_service.h"

#include "platform/desktop/key_combination.h"
#include "platform/desktop/portal_dbus.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

Q_DECLARE_METATYPE(orvanta::PortalShortcut)

namespace orvanta {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

namespace {

using namespace std::chrono_literals;

// Each call must come back quickly; only the bind may wait on the user,
// and it waits as long as the user does.
constexpr int callTimeoutMs = 5000;
constexpr std::chrono::milliseconds sessionWait = 5s;

// A dictionary or list that QtDBus left marshalled inside a variant.
QVariantMap mapOf(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

std::vector<PortalShortcut> shortcutsOf(const QVariant& value) {
  QList<PortalShortcut> list;
  if (value.canConvert<QDBusArgument>()) list = qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
  return {list.begin(), list.end()};
}

QList<PortalShortcut> shortcutList(const auto& bound) {
  QList<PortalShortcut> shortcuts;
  for (const auto& each : bound) shortcuts.append(each.shortcut);
  return shortcuts;
}

QString pathOf(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(message, callTimeoutMs));
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  co_return watcher.reply();
}

QDBusMessage portalCall(const QString& interface, const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
  message.setArguments(arguments);
  return message;
}

}  // namespace

std::optional<QString> portalTrigger(const HotKey& hotKey) { return portalTriggerOf(keyCombinationOf(hotKey)); }

QString portalHandlePath(const QString& kind, const QString& uniqueName, const QString& token) {
  QString sender = uniqueName;
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, sender, token);
}

std::optional<QString> portalTriggerDescription(const std::vector<PortalShortcut>& shortcuts, const QString& id) {
  for (const PortalShortcut& shortcut : shortcuts) {
    if (shortcut.id != id) continue;
    const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString().trimmed();
    if (trigger.isEmpty()) return std::nullopt;
    return trigger;
  }
  return std::nullopt;
}

// The session bus connection, and the receiver of the portal's signals on
// it.
class PortalHotKeyService::Bus {
 public:
  explicit Bus(PortalHotKeyService& owner)
      : connection(QDBusConnection::sessionBus()),
        receiver(
            connection, [&owner](const QVariantList& arguments) { owner._onActivated(arguments); },
            [&owner](const QVariantList& arguments) { owner._onShortcutsChanged(arguments); },
            [&owner] { owner._onSessionEnded(); }) {}

  QDBusConnection connection;
  PortalSignals receiver;
};

PortalHotKeyService::PortalHotKeyService(QString applicationId) : _applicationId(std::move(applicationId)) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  _bus = std::make_unique<Bus>(*this);
}

PortalHotKeyService::~PortalHotKeyService() {
  if (_session.isEmpty() || !_bus->connection.isConnected()) return;
  // Nothing awaits a destructor: the closes are sent and briefly waited
  // for, so that they leave before the connection does. A dialog still
  // open goes first.
  if (_pendingBind) {
    _bus->connection.call(
        QDBusMessage::createMethodCall(portalService, _pendingBindPath, requestInterface, QStringLiteral("Close")),
        QDBus::Block, 1000);
  }
  _bus->connection.call(
      QDBusMessage::createMethodCall(portalService, _session, sessionInterface, QStringLiteral("Close")),
      QDBus::Block, 1000);
}

void PortalHotKeyService::setListener(HotKeyListener* listener) { _listener = listener; }

QString PortalHotKeyService::_nextToken() { return QStringLiteral("orvanta_%1").arg(++_tokens); }

QString portalSessionToken(const QString& applicationId) {
  QString name = applicationId.section(QLatin1Char('.'), -1);
  // An object path's element: letters, digits and underscores only.
  for (QChar& c : name) {
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_')) c = QLatin1Char('_');
  }
  return name.isEmpty() ? QStringLiteral("session") : name;
}

QCoro::Task<> PortalHotKeyService::_registerApplication() {
  if (_registered) co_return;
  _registered = true;
  // Tells a portal that cannot learn it from a sandbox which desktop entry
  // we are. It must come before any other call; a portal without the
  // registry answers with an error, which changes nothing.
  // A named message: g++ 12 cannot build a braced list inside a co_await.
  const QDBusMessage message =
      portalCall(registryInterface, QStringLiteral("Register"), QVariantList{_applicationId, QVariantMap{}});
  co_await call(_bus->connection, message);
}

QCoro::Task<std::vector<PortalShortcut>> PortalHotKeyService::_createSession(const std::vector<Bound>& wanted) {
  const QString token = _nextToken();
  const QString sessionToken = portalSessionToken(_applicationId);
  // The shortcuts go with the session too: KDE's portal of Plasma 5.27
  // binds only these and ignores BindShortcuts' list; newer portals drop
  // an option they do not know.
  const QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), sessionToken},
                            {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutList(wanted))}};
  auto request = std::make_unique<PortalRequest>(_bus->connection, portalHandlePath(QStringLiteral("request"),
                                                                         _bus->connection.baseService(), token));
  const QDBusMessage message = portalCall(shortcutsInterface, QStringLiteral("CreateSession"), QVariantList{options});
  const QDBusMessage reply = co_await call(_bus->connection, message);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    throw HotKeyUnavailable("the desktop has no shortcuts portal");
  }
  // A portal older than the predictable request paths names another one.
  request->listen(pathOf(reply.arguments().front()));
  const auto answer = co_await request->answer(sessionWait);
  if (!answer) throw HotKeyUnavailable("the shortcuts portal did not answer");
  if (answer->first != 0) throw HotKeyUnavailable("the desktop refused a shortcuts session");
  QString session = pathOf(answer->second.value(QStringLiteral("session_handle")));
  if (session.isEmpty()) session = portalHandlePath(QStringLiteral("session"), _bus->connection.baseService(), sessionToken);
  _session = session;
  ++_sessionSerial;
  _bus->receiver.watchSession(_session);
  co_return shortcutsOf(answer->second.value(QStringLiteral("shortcuts")));
}

QCoro::Task<std::vector<PortalShortcut>> PortalHotKeyService::_bind(const std::vector<Bound>& wanted) {
  const QString token = _nextToken();
  const QString expectedPath = portalHandlePath(QStringLiteral("request"), _bus->connection.baseService(), token);
  auto request = std::make_unique<PortalRequest>(_bus->connection, expectedPath);
  // Pending from the call on, so that a session ending before the portal
  // replies still gives the bind up; cleared on every way out unless a
  // later bind took its place.
  _pendingBind = request.get();
  _pendingBindPath = expectedPath;
  struct Unpend {
    PortalHotKeyService& service;
    const PortalRequest* request;
    ~Unpend() {
      if (service._pendingBind == request) service._pendingBind = nullptr;
    }
  } unpend{*this, request.get()};

  const QVariantMap options{{QStringLiteral("handle_token"), token}};
  const QDBusMessage message =
      portalCall(shortcutsInterface, QStringLiteral("BindShortcuts"),
                 QVariantList{QVariant::fromValue(QDBusObjectPath(_session)), QVariant::fromValue(shortcutList(wanted)),
                              QString(), options});
  const QDBusMessage reply = co_await call(_bus->connection, message);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    throw HotKeyUnavailable("the shortcuts portal failed the bind");
  }
  // A portal older than the predictable request paths names another one.
  const QString path = pathOf(reply.arguments().front());
  request->listen(path);
  if (_pendingBind == request.get()) _pendingBindPath = path;
  // A desktop that asks the user has no answer before the user gives one.
  const auto answer = co_await request->answer();
  if (!answer) throw HotKeyUnavailable("the shortcuts portal gave up the bind");
  // 1: the user said no; 2: the desktop did.
  if (answer->first != 0) throw HotKeyUnavailable("the desktop refused the shortcut");
  co_return shortcutsOf(answer->second.value(QStringLiteral("shortcuts")));
}

QCoro::Task<> PortalHotKeyService::_closeSession() {
  if (_session.isEmpty()) co_return;
  const QString session = _session;
  const QString pendingBind = _pendingBind ? _pendingBindPath : QString();
  _endSession();
  // The dialog a bind opened goes with it, or it would stay on screen for
  // a request nobody waits for.
  if (!pendingBind.isEmpty()) {
    co_await call(_bus->connection, QDBusMessage::createMethodCall(portalService, pendingBind, requestInterface,
                                                                   QStringLiteral("Close")));
  }
  const QDBusMessage message =
      QDBusMessage::createMethodCall(portalService, session, sessionInterface, QStringLiteral("Close"));
  co_await call(_bus->connection, message);
}

void PortalHotKeyService::_endSession() {
  _session.clear();
  ++_sessionSerial;
  _bound.clear();
  _bus->receiver.watchSession(QString());
  // Its waiter resumes from the event loop, once this has returned.
  if (PortalRequest* pending = std::exchange(_pendingBind, nullptr)) pending->abandon();
}

void PortalHotKeyService::_onSessionEnded() {
  if (_session.isEmpty()) return;
  // The keys stop working with the session: whoever shows them hears so.
  std::vector<Bound> bound = _bound;
  _endSession();
  if (!_listener) return;
  for (const Bound& each : bound) _listener->onHotKeyTriggerChanged(each.identifier, QString());
}

QCoro::Task<> PortalHotKeyService::unregisterAll() {
  ++_withdrawals;
  co_await _closeSession();
}

QCoro::Task<> PortalHotKeyService::registerHotKey(const HotKey& hotKey) {
  if (!_bus->connection.isConnected()) throw HotKeyUnavailable("no session bus");
  if (hotKey.scope != HotKeyScope::system) throw HotKeyUnavailable("the portal binds only system-wide keys");
  const std::optional<QString> trigger = portalTrigger(hotKey);
  if (!trigger) throw HotKeyUnavailable("a key the portal has no name for");

  const int withdrawals = _withdrawals;
  co_await _registerApplication();

  QVariantMap properties{{QStringLiteral("preferred_trigger"), *trigger}};
  if (!hotKey.description.isEmpty()) properties.insert(QStringLiteral("description"), hotKey.description);
  const QString portalId = hotKey.name.isEmpty() ? hotKey.identifier : hotKey.name;
  std::vector<Bound> wanted = _bound;
  std::erase_if(wanted, [&](const Bound& bound) { return bound.portalId == portalId; });
  wanted.push_back(Bound{portalId, hotKey.identifier, PortalShortcut{portalId, properties}});

  std::vector<PortalShortcut> listed;
  if (_session.isEmpty()) {
    listed = co_await _createSession(wanted);
    // Withdrawn while the session was being made: it is ours to close.
    if (_withdrawals != withdrawals) {
      co_await _closeSession();
      throw HotKeyUnavailable("the key was withdrawn before the bind", HotKeyUnavailable::Reason::withdrawn);
    }
  }
  const int session = _sessionSerial;
  // Only a shortcut the answer lists with a trigger is bound: a desktop
  // may take the call, answer 0 and bind nothing. A session that already
  // bound it is not asked again, since on KDE's portal of Plasma 5.27 to
  // 6.3 every BindShortcuts opens System Settings.
  if (!portalTriggerDescription(listed, portalId)) {
    try {
      listed = co_await _bind(wanted);
    } catch (const HotKeyUnavailable&) {
      listed.clear();
    }
  }
  // The session ended while the desktop was asking the user (unregisterAll
  // withdrew the key, or the portal went): whatever came is stale, and the
  // session open now, if any, belongs to a later registration.
  if (_withdrawals != withdrawals) {
    throw HotKeyUnavailable("the key was withdrawn before the bind", HotKeyUnavailable::Reason::withdrawn);
  }
  if (_sessionSerial != session) throw HotKeyUnavailable("the shortcuts session ended before the bind");
  if (portalTriggerDescription(listed, portalId)) {
    _bound = std::move(wanted);
    _reportTriggers(listed);
    co_return;
  }
  // A session that holds nothing is closed; the next attempt, here or
  // through another service, starts clean.
  co_await _closeSession();
  throw HotKeyUnavailable("the desktop bound no key to the shortcut");
}

void PortalHotKeyService::_reportTriggers(const std::vector<PortalShortcut>& shortcuts) {
  if (!_listener) return;
  // One listed without a trigger, or not at all, has no key now.
  for (const Bound& bound : _bound) {
    _listener->onHotKeyTriggerChanged(bound.identifier,
                                      portalTriggerDescription(shortcuts, bound.portalId).value_or(QString()));
  }
}

void PortalHotKeyService::_onActivated(const QVariantList& arguments) {
  if (_session.isEmpty() || arguments.size() < 2) return;
  // Every program's sessions share the signal; only ours counts.
  if (pathOf(arguments.at(0)) != _session) return;
  const QString portalId = arguments.at(1).toString();
  const auto bound = std::find_if(_bound.begin(), _bound.end(), [&](const Bound& b) { return b.portalId == portalId; });
  if (bound == _bound.end() || !_listener) return;
  const QVariantMap options = arguments.size() > 3 ? mapOf(arguments.at(3)) : QVariantMap{};
  _listener->onHotKeyEvent(HotKeyEvent{HotKeyEvent::Kind::keyDown, bound->identifier,
                                       options.value(QStringLiteral("activation_token")).toString().toUtf8()});
}

void PortalHotKeyService::_onShortcutsChanged(const QVariantList& arguments) {
  if (_session.isEmpty() || arguments.size() < 2) return;
  if (pathOf(arguments.at(0)) != _session) return;
  _reportTriggers(shortcutsOf(arguments.at(1)));
}

}  // namespace orvanta
