/*
 * Serves requests over TLS from a table of routes, one request at a time per connection. Each
 * accepted socket gets a buffer and a busy mark; processBuffer cuts one request head from the
 * buffer, records it, sets the mark and passes the matching route to respond. Delays, trickled
 * bytes and large bodies run on timers and socket signals, so nothing blocks the event loop. A
 * response that leaves the connection usable ends in finishResponse, which clears the mark and
 * looks for the next request. readRouteFile builds the same kind of routes from JSON.
 */
#include "fixture_server.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <sys/socket.h>

namespace orvanta::testing {

namespace {

// A code outside the list, such as 503, still goes out with its own number; only the phrase falls
// back to "Status".
const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Header names are compared without regard to case, so a route that gives "content-length" also
// keeps respond from adding its own.
bool hasHeader(const FixtureRoute& route, QByteArrayView name) {
  for (const auto& [n, v] : route.headers) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// QSslKey has to be told the algorithm, so each is tried until one parses. No passphrase is
// passed, and a null key means that none fitted.
QSslKey loadKey(const QByteArray& pem) {
  for (auto algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem);
    if (!key.isNull()) return key;
  }
  return {};
}

}  // namespace

FixtureRoute FixtureRoute::json(QByteArray body, int status) {
  return withContentType("application/json", std::move(body), status);
}

FixtureRoute FixtureRoute::withContentType(QByteArray contentType, QByteArray body, int status) {
  FixtureRoute route;
  route.status = status;
  route.headers.emplace_back("Content-Type", std::move(contentType));
  route.body = std::move(body);
  return route;
}

FixtureRoute FixtureRoute::redirectTo(const QString& location, int status) {
  FixtureRoute route;
  route.status = status;
  route.headers.emplace_back("Location", location.toUtf8());
  return route;
}

// The first match wins when a name is repeated. nullopt means the header was absent, which differs
// from one sent with an empty value.
std::optional<QByteArray> FixtureRequest::header(QByteArrayView name) const {
  for (const auto& [n, v] : headers) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  }
  return std::nullopt;
}

void closeWithReset(QSslSocket* socket) {
  const auto fd = socket->socketDescriptor();
  if (fd != -1) {
    // Lingering on with a time of zero makes the kernel drop unsent data and send RST on close. It
    // must be set before abort(), which closes the descriptor.
    linger option{1, 0};
    ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &option, sizeof option);
  }
  socket->abort();
}

FixtureServer::FixtureServer(const QByteArray& certificateChain, const QByteArray& key, QObject* parent)
    : QObject(parent), _server(new QSslServer(this)) {
  _fallback.status = 404;
  _fallback.body = "not found";
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  const auto chain = QSslCertificate::fromData(certificateChain, QSsl::Pem);
  if (chain.isEmpty()) throw std::runtime_error("fixture server: no certificate in the PEM data");
  const QSslKey privateKey = loadKey(key);
  if (privateKey.isNull()) throw std::runtime_error("fixture server: unreadable private key");
  config.setLocalCertificateChain(chain);
  config.setPrivateKey(privateKey);
  // Clients are not asked for a certificate of their own.
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  _server->setSslConfiguration(config);

  connect(_server, &QSslServer::pendingConnectionAvailable, this, [this] {
    // Several connections may be queued by the time the slot runs, so the queue is drained rather
    // than taking one per signal.
    while (_server->hasPendingConnections()) {
      auto* socket = qobject_cast<QSslSocket*>(_server->nextPendingConnection());
      if (socket) onConnection(socket, ++_connections);
    }
  });
}

FixtureServer::~FixtureServer() = default;

bool FixtureServer::listen(const QHostAddress& address, quint16 port) { return _server->listen(address, port); }

quint16 FixtureServer::port() const { return _server->serverPort(); }

QString FixtureServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }

// Replaces any earlier route for the path. The key must carry no query string, since requests are
// looked up with theirs cut off. A response already under way keeps its own copy of the old route.
void FixtureServer::setRoute(const QByteArray& path, FixtureRoute route) { _routes.insert(path, std::move(route)); }

void FixtureServer::pauseAccepting() { _server->pauseAccepting(); }

void FixtureServer::resumeAccepting() { _server->resumeAccepting(); }

// Counts requests of any method once their head has been read, including those answered by a reset
// or not at all.
int FixtureServer::hitsOn(const QByteArray& path) const {
  int hits = 0;
  for (const auto& request : _requests) hits += request.path == path ? 1 : 0;
  return hits;
}

void FixtureServer::onConnection(QSslSocket* socket, int connection) {
  socket->setParent(this);
  _states.insert(socket, ConnectionState{{}, false, connection});
  // By the time destroyed is emitted the socket part is already gone, so the pointer serves only
  // as a key here.
  connect(socket, &QObject::destroyed, this, [this, socket] { _states.remove(socket); });
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QSslSocket::readyRead, this, [this, socket, connection] { processBuffer(socket, connection); });
  // Request bytes may have arrived before readyRead was connected, and no new signal would
  // announce them.
  processBuffer(socket, connection);
}

void FixtureServer::processBuffer(QSslSocket* socket, int connection) {
  auto state = _states.find(socket);
  if (state == _states.end()) return;
  // Bytes are taken in even while a response is under way, so a pipelined request waits in the
  // buffer until finishResponse comes back for it.
  state->buffer += socket->readAll();
  if (state->busy) return;
  const auto end = state->buffer.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QByteArray head = state->buffer.left(end);
  // The 4 is the length of the blank-line marker. What follows it is read as the next request's
  // head, so requests are expected to have no body.
  state->buffer.remove(0, end + 4);

  FixtureRequest request;
  request.connection = connection;
  const auto lines = head.split('\n');
  // Splitting on '\n' leaves a '\r' that trimmed() removes. value() gives an empty array for a
  // missing part, so a malformed line ends up at the fallback instead of reading out of range.
  const auto requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.path = requestLine.value(1);
  // "/api/x?a=1" is recorded and looked up as "/api/x".
  if (const auto query = request.path.indexOf('?'); query >= 0) request.path.truncate(query);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const auto colon = line.indexOf(':');
    if (colon > 0) request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  _requests.append(request);
  state->busy = true;
  // The request is recorded before the signal and the route looked up after it, so a directly
  // connected slot can see the request in requests() and still set the route that answers it.
  emit requestReceived(request.method, request.path);
  respond(socket, _routes.value(request.path, _fallback));
}

void FixtureServer::respond(QSslSocket* socket, const FixtureRoute& route) {
  QPointer<QSslSocket> guard(socket);
  // The connection stays marked busy, so later requests on it are buffered but not answered
  // either.
  if (route.ending == FixtureRoute::Ending::hang) return;
  // The route is captured by value because the caller's is a temporary and the timers may fire
  // after respond has returned. The guard turns null if the socket is destroyed meanwhile.
  auto sendHeaders = [this, guard, route] {
    if (!guard) return;
    // Checked inside the delayed step, so headerDelay holds back a reset too.
    if (route.ending == FixtureRoute::Ending::reset) {
      closeWithReset(guard);
      return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonOf(route.status) + "\r\n";
    for (const auto& [name, value] : route.headers) head += name + ": " + value + "\r\n";
    const qint64 length = route.generatedBodySize > 0 ? route.generatedBodySize : route.body.size();
    if (route.closeDelimited) {
      head += "Connection: close\r\n";
    } else if (!hasHeader(route, "Content-Length") && !hasHeader(route, "Transfer-Encoding") && route.status != 304) {
      head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "\r\n";
    guard->write(head);
    auto sendBody = [this, guard, route] {
      if (!guard) return;
      switch (route.ending) {
        case FixtureRoute::Ending::closeMidBody:
          // For a 5-byte body the headers announce 5 and only 2 bytes follow.
          guard->write(route.body.left(route.body.size() / 2));
          guard->flush();
          guard->disconnectFromHost();
          return;
        case FixtureRoute::Ending::resetMidBody:
          guard->write(route.body.left(route.body.size() / 2));
          guard->flush();
          // Let the half body reach the peer before the reset.
          QTimer::singleShot(50, guard, [guard] {
            if (guard) closeWithReset(guard);
          });
          return;
        default:
          break;
      }
      if (route.generatedBodySize > 0) {
        sendGenerated(guard, route.generatedBodySize, route.closeDelimited);
        return;
      }
      if (route.trickle.count() > 0) {
        sendTrickled(guard, route.body, route.trickle);
        return;
      }
      guard->write(route.body);
      finishResponse(guard);
    };
    if (route.bodyDelay.count() > 0) {
      // Pushes the headers out now, so that the peer can have them while the body is held back.
      guard->flush();
      QTimer::singleShot(route.bodyDelay, guard, sendBody);
    } else {
      sendBody();
    }
  };
  if (route.headerDelay.count() > 0) {
    QTimer::singleShot(route.headerDelay, socket, sendHeaders);
  } else {
    sendHeaders();
  }
}

void FixtureServer::sendTrickled(QSslSocket* socket, QByteArray rest, std::chrono::milliseconds interval) {
  if (rest.isEmpty()) {
    finishResponse(socket);
    return;
  }
  // One byte per call, flushed so that bytes are not gathered into one write. "abc" at 10 ms sends
  // a at 0, b at 10 and c at 20, and finishes at 30.
  socket->write(rest.left(1));
  socket->flush();
  QPointer<QSslSocket> guard(socket);
  QTimer::singleShot(interval, socket, [this, guard, rest = rest.mid(1), interval] {
    if (guard) sendTrickled(guard, rest, interval);
  });
}

void FixtureServer::sendGenerated(QSslSocket* socket, qint64 left, bool closeAfter) {
  // A few pieces in flight at most: the body is never held whole, and a
  // peer that stops reading stops the sending.
  static const QByteArray piece(64 * 1024, ' ');
  constexpr qint64 inFlight = 4 * 64 * 1024;
  // Plain and encrypted bytes still queued both count against the 256 KiB limit. The check
  // precedes the write, so the last piece may pass it.
  while (left > 0 && socket->encryptedBytesToWrite() + socket->bytesToWrite() < inFlight) {
    // A body of 100 KiB goes out as 65536 and then 36864 bytes.
    const qint64 n = std::min<qint64>(left, piece.size());
    socket->write(piece.constData(), n);
    left -= n;
    _generatedBytesSent += n;
  }
  if (left > 0) {
    QPointer<QSslSocket> guard(socket);
    // The slot needs its own connection handle, which exists only once connect has returned, hence
    // the shared holder.
    auto resume = std::make_shared<QMetaObject::Connection>();
    *resume = connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, guard, left, closeAfter, resume] {
      // Disconnects before resuming, since sendGenerated may connect anew; a slot left in place
      // would fire again with an outdated count and send bytes twice.
      QObject::disconnect(*resume);
      if (guard) sendGenerated(guard, left, closeAfter);
    });
    return;
  }
  if (closeAfter) {
    // Bytes already queued are still written before the close, which marks the end of the body.
    socket->disconnectFromHost();
  } else {
    finishResponse(socket);
  }
}

void FixtureServer::finishResponse(QSslSocket* socket) {
  auto state = _states.find(socket);
  if (state == _states.end()) return;
  state->busy = false;
  // A pipelined or kept-alive request may already be waiting.
  QPointer<QSslSocket> guard(socket);
  // Going through the event loop keeps a run of pipelined requests from nesting processBuffer
  // calls ever deeper.
  QTimer::singleShot(0, socket, [this, guard, connection = state->connection] {
    if (guard) processBuffer(guard, connection);
  });
}

namespace {

// A missing key means no delay; a negative number, a fraction such as 1.5 or a string throws.
std::chrono::milliseconds millisOf(const nlohmann::json& route, const char* key) {
  auto it = route.find(key);
  if (it == route.end()) return std::chrono::milliseconds{0};
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<long long>() >= 0))
    throw std::runtime_error(std::string(key) + " must be a non-negative integer");
  return std::chrono::milliseconds{it->get<long long>()};
}

// Names must match exactly, and an unknown one throws, so a misspelt ending cannot pass for a
// complete response.
FixtureRoute::Ending endingOf(const std::string& name) {
  using E = FixtureRoute::Ending;
  if (name == "complete") return E::complete;
  if (name == "closeMidBody") return E::closeMidBody;
  if (name == "resetMidBody") return E::resetMidBody;
  if (name == "reset") return E::reset;
  if (name == "hang") return E::hang;
  throw std::runtime_error("unknown ending \"" + name + "\"");
}

}  // namespace

std::vector<std::pair<QByteArray, FixtureRoute>> readRouteFile(const QByteArray& data) {
  // With exceptions turned off, malformed JSON comes back as a discarded value and gets the same
  // message as a wrong shape.
  const auto document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("routes") ||
      !document["routes"].is_object())
    throw std::runtime_error("route file: expected an object with a \"routes\" object");
  std::vector<std::pair<QByteArray, FixtureRoute>> routes;
  // One bad route throws away the whole file. Keys not looked up below are ignored.
  for (const auto& [path, spec] : document["routes"].items()) {
    if (!spec.is_object()) throw std::runtime_error("route " + path + ": expected an object");
    FixtureRoute route;
    try {
      route.status = spec.value("status", 200);
      if (auto h = spec.find("headers"); h != spec.end()) {
        if (h->is_object()) {
          for (const auto& [name, value] : h->items())
            route.headers.emplace_back(QByteArray::fromStdString(name),
                                       QByteArray::fromStdString(value.get<std::string>()));
        } else {
          // An entry that is not an array, or is too short, makes at() throw, which is reported
          // below with the route's path.
          for (const auto& pair : *h)
            route.headers.emplace_back(QByteArray::fromStdString(pair.at(0).get<std::string>()),
                                       QByteArray::fromStdString(pair.at(1).get<std::string>()));
        }
      }
      const int bodies = int(spec.contains("body")) + int(spec.contains("bodyJson")) + int(spec.contains("bodyBase64"));
      if (bodies > 1) throw std::runtime_error("give at most one of body, bodyJson, bodyBase64");
      if (spec.contains("body")) route.body = QByteArray::fromStdString(spec["body"].get<std::string>());
      if (spec.contains("bodyJson")) route.body = QByteArray::fromStdString(spec["bodyJson"].dump());
      if (spec.contains("bodyBase64"))
        route.body = QByteArray::fromBase64(QByteArray::fromStdString(spec["bodyBase64"].get<std::string>()));
      route.headerDelay = millisOf(spec, "headerDelayMs");
      route.bodyDelay = millisOf(spec, "bodyDelayMs");
      route.trickle = millisOf(spec, "trickleMs");
      route.ending = endingOf(spec.value("ending", std::string("complete")));
    } catch (const nlohmann::json::exception& e) {
      throw std::runtime_error("route " + path + ": " + e.what());
    } catch (const std::runtime_error& e) {
      // Puts the path in front of errors raised above, as in: route /a: unknown ending "x". The
      // JSON exceptions need their own handler because they do not derive from std::runtime_error.
      throw std::runtime_error("route " + path + ": " + e.what());
    }
    routes.emplace_back(QByteArray::fromStdString(path), std::move(route));
  }
  return routes;
}

}  // namespace orvanta::testing
