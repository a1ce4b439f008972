#include "platform/desktop/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace orvanta {

namespace {

constexpr QByteArrayView handoverPrefix = "orvanta 1 toggle";
constexpr QByteArrayView hotKeyPrefix = "orvanta 1 hotkey ";
// More than one user's own starts at once is unusual; the cap only keeps
// a stuck client of the same user from piling up sockets.
constexpr int maxOpenConnections = 8;
constexpr int connectionTimeoutMs = 2000;
// sun_path holds 108 bytes with its terminator; leave room for the
// temporary name QLocalServer binds before renaming into place.
constexpr qsizetype maxSocketPath = 90;

QByteArray carriable(const QByteArray& token) {
  return isCarriableActivationToken(token) ? token : QByteArray();
}

// The X display (its screen number dropped: ":0" and ":0.1" share one
// panel), else the Wayland display, as a file-name-safe key.
QByteArray displayKey() {
  QByteArray key;
  QByteArray display = qgetenv("DISPLAY");
  if (!display.isEmpty()) {
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon) display.truncate(dot);
    key = "x" + display;
  } else if (const QByteArray wayland = qgetenv("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
    key = "wl-" + wayland;
  } else {
    key = "none";
  }
  key.truncate(40);
  for (char& c : key) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (!safe) c = '_';
  }
  return key;
}

// A real folder (not a link) of this user that nobody else can enter.
bool isPrivateFolder(const QByteArray& path) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> fallbackFolder() {
  const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/orvanta-%1").arg(::geteuid()));
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  // Ours but too open (an old umask, a copy): close it before use. A
  // folder of anyone else is never used.
  if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0) {
    ::chmod(path.constData(), 0700);
  }
  if (!isPrivateFolder(path)) return std::nullopt;
  return QFile::decodeName(path);
}

std::optional<InstanceAddress> addressIn(const QString& folder, const QByteArray& key) {
  const QString base = folder + QStringLiteral("/orvanta-") + QString::fromLatin1(key);
  InstanceAddress address{base + QStringLiteral(".socket"), base + QStringLiteral(".lock")};
  if (QFile::encodeName(address.socketPath).size() > maxSocketPath) return std::nullopt;
  return address;
}

}  // namespace

bool isCarriableActivationToken(QByteArrayView token) {
  if (token.isEmpty() || token.size() > maxActivationToken) return false;
  for (const char c : token) {
    if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

QByteArray encodeHandover(const Handover& handover) {
  QByteArray line;
  if (handover.hotKey && isSummoningCombination(*handover.hotKey)) {
    line = hotKeyPrefix.toByteArray() + keyCombinationText(normalized(*handover.hotKey)).toLatin1();
  } else {
    line = handoverPrefix.toByteArray();
  }
  if (isCarriableActivationToken(handover.activationToken)) line += ' ' + handover.activationToken;
  line += '\n';
  return line;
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
    rest = rest.sliced(keysText.size());
  } else if (rest.startsWith(handoverPrefix)) {
    rest = rest.sliced(handoverPrefix.size());
  } else {
    return std::nullopt;
  }
  if (rest.isEmpty()) return handover;
  if (rest.front() != ' ') return std::nullopt;
  const QByteArrayView token = rest.sliced(1);
  if (!isCarriableActivationToken(token)) return std::nullopt;
  handover.activationToken = token.toByteArray();
  return handover;
}

QByteArray launcherActivationToken() {
  if (QByteArray id = carriable(qgetenv("DESKTOP_STARTUP_ID")); !id.isEmpty()) return id;
  return carriable(qgetenv("XDG_ACTIVATION_TOKEN"));
}

std::optional<InstanceAddress> defaultInstanceAddress() {
  const QByteArray key = displayKey();
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
    if (auto address = addressIn(QFile::decodeName(runtime), key)) return address;
  }
  if (auto folder = fallbackFolder()) return addressIn(*folder, key);
  return std::nullopt;
}

SingleInstance::SingleInstance(std::optional<InstanceAddress> address) : _address(std::move(address)) {}

SingleInstance::~SingleInstance() {
  stopListening();
  if (_lockFd >= 0) ::close(_lockFd);
}

SingleInstance::Outcome SingleInstance::claim(const std::optional<Handover>& request,
                                              std::chrono::milliseconds patience) {
  if (!_address) return Outcome::primary;
  const QByteArray message = request ? encodeHandover(*request) : QByteArray();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    switch (tryLock()) {
      case Lock::taken:
        listen();
        return Outcome::primary;
      case Lock::unavailable:
        // No lock file can be had here, so nothing can be shared.
        return Outcome::primary;
      case Lock::busy:
        if (!request) return Outcome::handedOver;
        break;
    }
    if (tryHandOver(message)) return Outcome::handedOver;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The lock's holder never answered: it hangs. This start takes the
      // socket over so that later starts reach a program that responds.
      listen();
      return Outcome::primary;
    }
    // The holder may be between taking the lock and listening, or on its
    // way out; either settles within a few rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

SingleInstance::Lock SingleInstance::tryLock() {
  const QByteArray path = QFile::encodeName(_address->lockPath);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Lock::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Lock::busy : Lock::unavailable;
  }
  _lockFd = fd;
  return Lock::taken;
}

bool SingleInstance::tryHandOver(const QByteArray& message) {
  QLocalSocket socket;
  socket.connectToServer(_address->socketPath, QIODevice::WriteOnly);
  if (!socket.waitForConnected(250)) return false;
  socket.write(message);
  // A local socket's bytes sit in the receiver's queue once written, and
  // stay there after this process has gone.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(1000)) return false;
  }
  socket.disconnectFromServer();
  return true;
}

void SingleInstance::listen() {
  QLocalServer::removeServer(_address->socketPath);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Without the socket a later start waits out its patience and then runs
  // beside this one; this start still runs.
  if (!server->listen(_address->socketPath)) return;
  connect(server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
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
  while (QLocalSocket* connection = _server ? _server->nextPendingConnection() : nullptr) {
    if (_open >= maxOpenConnections) {
      connection->abort();
      connection->deleteLater();
      continue;
    }
    ++_open;
    connect(connection, &QObject::destroyed, this, [this] { --_open; });
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { read(*connection); });
    // A client that never finishes its line is dropped.
    QTimer::singleShot(connectionTimeoutMs, connection, [connection] { connection->abort(); });
    read(*connection);
  }
}

void SingleInstance::read(QLocalSocket& connection) {
  if (!connection.isOpen()) return;
  if (connection.canReadLine()) {
    const QByteArray line = connection.readLine(maxHandoverLine);
    connection.abort();
    const std::optional<Handover> handover = parseHandover(line);
    if (handover && _handler) _handler(*handover);
    return;
  }
  if (connection.bytesAvailable() >= maxHandoverLine) connection.abort();
}

}  // namespace orvanta
