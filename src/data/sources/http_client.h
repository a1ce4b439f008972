#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/sources/http_failures.h"

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

namespace orvanta {

// One complete response: the final one, after any redirects.
struct AppHttpResponse {
  int statusCode = 0;
  // Lower-case names. A header sent several times holds its values
  // joined with ",".
  std::map<std::string, std::string> headers;
  // As received, after transfer decoding and the undoing of its content
  // coding (BodyDecoder).
  QByteArray body;
  // The address requested, for the failures that text() reports.
  QString url;

  // The body as text in the encoding its Content-Type names; worked out
  // anew on every call. Throws FormatFailure when the Content-Type does
  // not parse or the bytes are not valid in that encoding.
  QString text() const;
  // The same text as UTF-8, without a copy where the body already is
  // (what the JSON reader takes). Throws as text() does.
  QByteArray utf8Text() const;
};

// The program's only way out to the network: a GET asking for JSON, read
// in full, with one time-out over the whole exchange. Never retries.
//
// How QNetworkReply's errors map to failures:
//   - no error, or an HTTP error status (QNetworkReply's content and
//     server error families with a status code): the response, whatever
//     its status;
//   - connection refused, remote host closed (reset, closed early, body
//     cut off), host not found, Qt's own network time-out, temporary
//     network or session failure, too many redirects, insecure redirect,
//     unknown network error, every proxy error, unknown protocol, invalid
//     HTTP: ClientFailure;
//   - SslHandshakeFailedError (untrusted, expired or mismatched
//     certificate): TlsFailure;
//   - anything else: NetworkServiceFailure. Both of these pass through
//     the repository.
// The client's own time-out is TimeoutFailure; any exchange on a closed
// client is ClientFailure. A body in a content coding we did not ask for
// (we ask for gzip), one that does not decode in full, or one longer than
// bodyLimit is a FormatFailure; reading stops at the fault.
//
// Every exchange goes through the one manager, and so through one HTTP
// thread, one TLS context per host and one connection cache. Qt fails every
// request it still holds queued for a host (waiting for a connection of its
// own) when another connection to that host breaks; such a request never
// went out, so it is sent again, once: a broken exchange cannot take a
// sound sibling down with it. Nothing that reached the server is sent again.
// An idle connection is closed a moment after its last exchange, so that a
// program that only fetches now and then keeps nothing open in between.
//
// Redirects (301, 302, 303, 305, 307 and 308 with a Location) are followed
// by the client, at most maxRedirects of them and never from https to
// http; each hop is a request of its own, with its own body dropped.
class AppHttpClient {
 public:
  static constexpr int maxRedirects = 5;
  // The longest body taken, received or decoded: far above any rates
  // answer, and what one hostile source can make the program hold.
  static constexpr qsizetype bodyLimit = 1024 * 1024;
  // How long a connection stays open with nothing on it: enough for the
  // next hop of a redirect or a request made right after another.
  static constexpr int idleConnectionSeconds = 2;

  AppHttpClient(std::unique_ptr<QNetworkAccessManager> inner, std::chrono::milliseconds timeout);
  ~AppHttpClient();
  AppHttpClient(const AppHttpClient&) = delete;
  AppHttpClient& operator=(const AppHttpClient&) = delete;

  // Yields the response for any status code once its last byte is in.
  QCoro::Task<AppHttpResponse> get(QString url);

  // Aborts every exchange in flight; every later get fails without
  // traffic. A second close does nothing.
  void close();
  bool isClosed() const;

  std::chrono::milliseconds timeout() const { return _timeout; }

 private:
  // Shared with the exchanges in flight, which may outlive the client.
  struct State {
    bool closed = false;
    std::vector<QPointer<QNetworkReply>> inFlight;
    // Per scheme, host and port: how many exchanges failed there after
    // their request went out. A request failed while this count rose under
    // it was failed along with one of those.
    std::map<QString, quint64> breaks;
  };

  class Exchange;

  std::unique_ptr<QNetworkAccessManager> _manager;
  // Host names are looked up here, each on a thread that then waits for
  // the next lookup however long that takes. Qt's sockets would look them
  // up on a pool thread that ends 30 s after its last lookup, one thread
  // per name looked up at once, and every ending wakes the program, hidden
  // or not. What is found goes into Qt's host cache, where the
  // connection's own lookup finds it moments later. Its end waits for a
  // lookup still in the resolver, which the resolver's own time-outs bound.
  std::unique_ptr<QThreadPool> _lookups;
  std::chrono::milliseconds _timeout;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace orvanta
