/*
 * Keeps one running program per user and display: a start either becomes the instance or passes
 * its request on as one text line over a local socket. claim blocks on claimInstance for that
 * decision, and the winner goes through adopt, which keeps the lock descriptor and starts the
 * server. From then on the event loop drives accept and read, which turn a complete line back into
 * a Handover for the handler. encodeHandover and parseHandover must change together, since the two
 * ends are separate processes.
 */
#include "platform/desktop/single_instance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <unistd.h>

#include <string>
#include <utility>

namespace orvanta {

namespace {

constexpr QByteArrayView hotKeyPrefix = "orvanta 1 hotkey ";
// More than one user's own starts at once is unusual; the cap only keeps
// a stuck client of the same user from piling up sockets.
constexpr int maxOpenConnections = 8;
constexpr int connectionTimeoutMs = 2000;

std::string bytesOf(QByteArrayView bytes) { return std::string(bytes.data(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

bool isCarriableActivationToken(QByteArrayView token) { return isCarriableToken(bytesOf(token)); }

QByteArray encodeHandover(const Handover& handover) {
  if (handover.hotKey && isSummoningCombination(*handover.hotKey)) {
    // Normalized before spelling, because parseHandover refuses keys that do not spell back to the
    // same bytes.
    QByteArray line = hotKeyPrefix.toByteArray() + keyCombinationText(normalized(*handover.hotKey)).toLatin1();
    if (isCarriableActivationToken(handover.activationToken)) line += ' ' + handover.activationToken;
    line += '\n';
    return line;
  }
  return QByteArray::fromStdString(toggleLine(bytesOf(handover.activationToken)));
}

std::optional<Handover> parseHandover(QByteArrayView line) {
  if (line.size() > maxHandoverLine || !line.endsWith('\n')) return std::nullopt;
  QByteArrayView rest = line.chopped(1);
  Handover handover;
  if (rest.startsWith(hotKeyPrefix)) {
    rest = rest.sliced(hotKeyPrefix.size());
    const qsizetype space = rest.indexOf(' ');
    const QByteArrayView keysText = space < 0 ? rest : rest.first(space);
    // Plain ASCII only, so that the text read back is the bytes sent.
    for (const char c : keysText) {
      if (c < 0x21 || c > 0x7e) return std::nullopt;
    }
    const std::optional<KeyCombination> keys = parseKeyCombination(QString::fromLatin1(keysText));
    // One spelling: the one encodeHandover writes.
    if (!keys || keyCombinationText(*keys).toLatin1() != keysText) return std::nullopt;
    handover.hotKey = keys;
    // What is left is empty or a space and the token: "orvanta 1 hotkey Ctrl+Alt+K abc" leaves "
    // abc" here.
    rest = rest.sliced(keysText.size());
  } else if (const QByteArrayView toggle(handoverPrefix.data(), static_cast<qsizetype>(handoverPrefix.size()));
             rest.startsWith(toggle)) {
    rest = rest.sliced(toggle.size());
  } else {
    return std::nullopt;
  }
  if (rest.isEmpty()) return handover;
  // Text running straight on from the prefix is another word, not a token.
  if (rest.front() != ' ') return std::nullopt;
  const QByteArrayView token = rest.sliced(1);
  if (!isCarriableActivationToken(token)) return std::nullopt;
  handover.activationToken = token.toByteArray();
  return handover;
}

QByteArray launcherActivationToken() { return QByteArray::fromStdString(activationTokenFromEnvironment()); }

std::optional<InstanceAddress> defaultInstanceAddress() {
  const std::optional<InstancePaths> paths = instancePathsFromEnvironment();
  if (!paths) return std::nullopt;
  return InstanceAddress{QFile::decodeName(QByteArray::fromStdString(paths->socket)),
                         QFile::decodeName(QByteArray::fromStdString(paths->lock))};
}

SingleInstance::SingleInstance(std::optional<InstanceAddress> address) : _address(std::move(address)) {}

SingleInstance::~SingleInstance() {
  // The socket goes before the lock: a start that got the lock first could have its fresh socket
  // removed by this close.
  stopListening();
  if (_lockFd >= 0) ::close(_lockFd);
}

SingleInstance::Outcome SingleInstance::claim(const std::optional<Handover>& request,
                                              std::chrono::milliseconds patience) {
  if (!_address) return Outcome::primary;
  std::optional<std::string> line;
  if (request) line = encodeHandover(*request).toStdString();
  const InstancePaths paths{QFile::encodeName(_address->socketPath).toStdString(),
                            QFile::encodeName(_address->lockPath).toStdString()};
  const InstanceClaim claimed = claimInstance(paths, line, patience);
  if (claimed.outcome == InstanceClaim::Outcome::handedOver) return Outcome::handedOver;
  adopt(claimed);
  return Outcome::primary;
}

void SingleInstance::adopt(const InstanceClaim& claim) {
  if (claim.outcome != InstanceClaim::Outcome::primary) return;
  if (claim.lockFd >= 0) _lockFd = claim.lockFd;
  if (claim.listen && _address) listen();
}

void SingleInstance::listen() {
  // A crashed instance leaves its socket file behind, and listen would fail on the occupied path.
  // Removing it is right only for a start that has won the claim.
  QLocalServer::removeServer(_address->socketPath);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Without the socket a later start waits out its patience and then runs
  // beside this one; this start still runs.
  if (!server->listen(_address->socketPath)) return;
  connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
  // Stored only once it listens, so a null _server means no requests are taken.
  _server = std::move(server);
}

void SingleInstance::onHandover(std::function<void(const Handover&)> handler) { _handler = std::move(handler); }

void SingleInstance::stopListening() {
  if (!_server) return;
  // Closing removes the socket file.
  _server->close();
  _server.reset();
}

bool SingleInstance::listening() const { return _server && _server->isListening(); }

void SingleInstance::accept() {
  // _server is looked at again on every turn, because read may run a handler that calls
  // stopListening.
  while (QLocalSocket* connection = _server ? _server->nextPendingConnection() : nullptr) {
    if (_open >= maxOpenConnections) {
      connection->abort();
      connection->deleteLater();
      continue;
    }
    ++_open;
    // Counted down on destruction, which every connection reaches once, however it ends.
    connect(connection, &QObject::destroyed, this, [this] { --_open; });
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { read(*connection); });
    // A client that never finishes its line is dropped.
    QTimer::singleShot(connectionTimeoutMs, connection, [connection] { connection->abort(); });
    // Bytes that came before readyRead was connected raise no new signal, so they are looked for
    // now.
    read(*connection);
  }
}

void SingleInstance::read(QLocalSocket& connection) {
  // One request per connection: after the abort below, a late readyRead finds it closed.
  if (!connection.isOpen()) return;
  if (connection.canReadLine()) {
    // A longer line is cut off here, loses its newline and is refused by parseHandover.
    const QByteArray line = connection.readLine(maxHandoverLine);
    connection.abort();
    const std::optional<Handover> handover = parseHandover(line);
    if (handover && _handler) _handler(*handover);
    return;
  }
  // This many bytes without a newline can no longer become an acceptable line, so there is no
  // point in waiting for the timeout.
  if (connection.bytesAvailable() >= maxHandoverLine) connection.abort();
}

}  // namespace orvanta
