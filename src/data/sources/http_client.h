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
// An exchange starting while others are in flight gets a manager of its
// own, made with the given one's proxy: Qt fails every request it still
// holds queued for a host when one connection to that host breaks, so
// exchanges sharing a manager could lose a sound source along with a
// broken one. An idle manager is reused, and with it its connections.
class AppHttpClient {
 public:
  static constexpr int maxRedirects = 5;
  // The longest body taken, received or decoded: far above any rates
  // answer, and what one hostile source can make the program hold.
  static constexpr qsizetype bodyLimit = 1024 * 1024;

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
  QNetworkAccessManager& _idleManager();

  // Shared with the exchanges in flight, which may outlive the client.
  struct State {
    bool closed = false;
    std::vector<QPointer<QNetworkReply>> inFlight;
  };

  // The given manager first; more only as exchanges overlap.
  std::vector<std::unique_ptr<QNetworkAccessManager>> _managers;
  std::chrono::milliseconds _timeout;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace orvanta
