#pragma once

// A loopback HTTPS server whose every path can be told how to misbehave:
// late headers, a late or broken body, any status, headers and bytes, a
// reset, or no answer at all. Runs on the event loop of its thread.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QSslServer;
class QSslSocket;

namespace orvanta::testing {

struct FixtureRoute {
  enum class Ending {
    complete,      // the whole response
    closeMidBody,  // headers promise the whole body; half of it, then FIN
    resetMidBody,  // the same, then RST
    reset,         // RST before any byte of the response
    hang,          // never answers, keeps the connection open
  };

  int status = 200;
  // Sent in this order; Content-Length is added unless present here.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  std::chrono::milliseconds headerDelay{0};
  std::chrono::milliseconds bodyDelay{0};
  // When set, the body goes out one byte per interval.
  std::chrono::milliseconds trickle{0};
  Ending ending = Ending::complete;
  // When set, the body is this many bytes made up as they go out, in
  // pieces as the peer takes them, in place of `body`: for bodies too big
  // to hold.
  qint64 generatedBodySize = 0;
  // No Content-Length: the body ends when the server closes the connection.
  bool closeDelimited = false;

  static FixtureRoute json(QByteArray body, int status = 200);
  static FixtureRoute withContentType(QByteArray contentType, QByteArray body, int status = 200);
  static FixtureRoute redirectTo(const QString& location, int status = 302);
};

// One request as the server read it.
struct FixtureRequest {
  QByteArray method;
  QByteArray path;
  // Names as sent.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  int connection = 0;  // which accepted connection it came on, from 1

  std::optional<QByteArray> header(QByteArrayView name) const;
};

class FixtureServer : public QObject {
  Q_OBJECT

 public:
  // `certificateChain` is the PEM leaf (and any intermediates), `key` its
  // PEM private key.
  FixtureServer(const QByteArray& certificateChain, const QByteArray& key, QObject* parent = nullptr);
  ~FixtureServer() override;

  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const;
  // https://127.0.0.1:<port>
  QString baseUrl() const;

  void setRoute(const QByteArray& path, FixtureRoute route);

  // While paused, new connections wait in the kernel's backlog: their TCP
  // handshake completes but their TLS handshake does not start, so the
  // client keeps its requests for them queued.
  void pauseAccepting();
  void resumeAccepting();

  const QList<FixtureRequest>& requests() const { return _requests; }
  int hitsOn(const QByteArray& path) const;
  int connectionsAccepted() const { return _connections; }
  // Bytes of generated bodies handed to the TLS layer so far.
  qint64 generatedBytesSent() const { return _generatedBytesSent; }

 signals:
  void requestReceived(const QByteArray& method, const QByteArray& path);

 private:
  void onConnection(QSslSocket* socket, int connection);
  void processBuffer(QSslSocket* socket, int connection);
  void respond(QSslSocket* socket, const FixtureRoute& route);
  void sendTrickled(QSslSocket* socket, QByteArray rest, std::chrono::milliseconds interval);
  void sendGenerated(QSslSocket* socket, qint64 left, bool closeAfter);
  void finishResponse(QSslSocket* socket);

  struct ConnectionState {
    QByteArray buffer;
    bool busy = false;
    int connection = 0;
  };

  QSslServer* _server;
  QHash<QObject*, ConnectionState> _states;
  QMap<QByteArray, FixtureRoute> _routes;
  // The answer for paths without a route.
  FixtureRoute _fallback;
  QList<FixtureRequest> _requests;
  int _connections = 0;
  qint64 _generatedBytesSent = 0;
};

// Reads a route file (see fixture_server_main.cpp) into routes by path.
// Throws std::runtime_error naming what is wrong.
std::vector<std::pair<QByteArray, FixtureRoute>> readRouteFile(const QByteArray& json);

// Sends RST rather than FIN when the socket is closed.
void closeWithReset(QSslSocket* socket);

}  // namespace orvanta::testing
