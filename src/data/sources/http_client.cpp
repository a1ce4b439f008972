#include "data/sources/http_client.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QScopedPointer>
#include <QThreadPool>
#include <QTimer>

#include <optional>
#include <utility>

#include "data/sources/body_decoder.h"
#include "data/sources/body_text.h"

namespace orvanta {

namespace {

// Qt has already merged a repeated header into one value; names that
// differ only in case are merged here.
std::map<std::string, std::string> headersOf(const QNetworkReply& reply) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : reply.rawHeaderPairs()) {
    const std::string trimmed = value.trimmed().toStdString();
    auto [it, inserted] = headers.try_emplace(name.toLower().toStdString(), trimmed);
    if (!inserted) it->second += "," + trimmed;
  }
  return headers;
}

bool isHttpErrorStatus(QNetworkReply::NetworkError error) {
  // Content (2xx) and server (4xx) families: Qt's names for 4xx and 5xx
  // statuses, which are answers, not failures.
  return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
         error == QNetworkReply::ProtocolInvalidOperationError;
}

bool isClientLevel(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
      return true;
    default:
      return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
  }
}

// Finished once the host is in Qt's cache, or the lookup failed.
std::shared_ptr<QPromise<void>> lookUpInBackground(QThreadPool& lookups, const QString& host) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  lookups.start([host, done] {
    QHostInfo::fromName(host);
    done->finish();
  });
  return done;
}

// What Qt shares connections by: scheme, host and port.
QString originOf(const QUrl& url) {
  const bool secure = url.scheme() == QLatin1String("https");
  return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') +
         QString::number(url.port(secure ? 443 : 80));
}

// The statuses whose Location is followed.
bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

bool isRedirect(const QNetworkReply& reply) {
  return isRedirectStatus(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

Charset charsetOf(const AppHttpResponse& response) {
  std::optional<std::string_view> contentType;
  if (auto it = response.headers.find("content-type"); it != response.headers.end()) contentType = it->second;
  const auto charset = charsetForContentType(contentType);
  if (!charset) throw FormatFailure("Content-Type is not a media type", response.url);
  return *charset;
}

// Takes a reply's body as it arrives, so Qt never holds more of it than
// one read buffer, and ends the exchange at the first fault in it.
class BodyReader {
 public:
  BodyReader(QNetworkReply& reply, qsizetype limit) : _reply(reply), _limit(limit) {}

  void readAvailable() {
    if (_stopped) return;
    char chunk[16 * 1024];
    if (isRedirect(_reply)) {
      // Its own body is no part of the answer, whatever its coding.
      while (_reply.read(chunk, sizeof chunk) > 0) {
      }
      return;
    }
    if (!_decoder && !start()) return stop();
    for (qint64 n; (n = _reply.read(chunk, sizeof chunk)) > 0;) {
      if (!_decoder->feed(std::string_view(chunk, std::size_t(n)))) return stop();
    }
  }

  // Why the body cannot be had, if it cannot.
  std::optional<std::string> fault() const {
    if (_unsupported) return "body in a content coding we did not ask for";
    if (!_decoder) return std::nullopt;
    switch (_decoder->fault()) {
      case BodyDecoder::Fault::none: return std::nullopt;
      case BodyDecoder::Fault::tooLong: return "body longer than the limit";
      case BodyDecoder::Fault::corrupt: return "body is not valid in its content coding";
      case BodyDecoder::Fault::cutShort: return "body ends inside its content coding";
    }
    return std::nullopt;
  }

  // After the reply finished: the whole body, or nothing with a fault.
  std::optional<QByteArray> finish() {
    readAvailable();
    if (_stopped || !_decoder->finish()) return std::nullopt;
    return _decoder->takeBody();
  }

 private:
  bool start() {
    const QByteArray coding = _reply.rawHeader("Content-Encoding");
    const auto known = BodyDecoder::codingNamed(
        _reply.hasRawHeader("Content-Encoding") ? std::optional(std::string_view(coding.constData(), std::size_t(coding.size())))
                                                : std::nullopt);
    if (!known) {
      _unsupported = true;
      return false;
    }
    _decoder.emplace(*known, _limit);
    const QVariant length = _reply.header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || _decoder->expectLength(length.toLongLong());
  }

  void stop() {
    _stopped = true;
    // Queued: aborting resumes the exchange's coroutine, which owns this
    // reader.
    QMetaObject::invokeMethod(&_reply, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QNetworkReply& _reply;
  qsizetype _limit;
  std::optional<BodyDecoder> _decoder;
  bool _unsupported = false;
  bool _stopped = false;
};

}  // namespace

QString AppHttpResponse::text() const {
  auto decoded = decodeStrict(QByteArrayView(body), charsetOf(*this));
  if (!decoded) throw FormatFailure("body is not valid in its encoding", url);
  return *std::move(decoded);
}

QByteArray AppHttpResponse::utf8Text() const {
  auto decoded = utf8Strict(body, charsetOf(*this));
  if (!decoded) throw FormatFailure("body is not valid in its encoding", url);
  return *std::move(decoded);
}

AppHttpClient::AppHttpClient(std::unique_ptr<QNetworkAccessManager> inner, std::chrono::milliseconds timeout)
    : _manager(std::move(inner)), _lookups(std::make_unique<QThreadPool>()), _timeout(timeout) {
  _lookups->setExpiryTimeout(-1);
  _lookups->setMaxThreadCount(4);
}

AppHttpClient::~AppHttpClient() {
  // Exchanges still awaiting must end before their replies go with the
  // manager, or their coroutines would never resume.
  close();
}

bool AppHttpClient::isClosed() const { return _state->closed; }

void AppHttpClient::close() {
  if (_state->closed) return;
  _state->closed = true;
  // Aborting resumes each exchange at once, which edits the list.
  const auto inFlight = _state->inFlight;
  for (const auto& reply : inFlight) {
    if (reply) reply->abort();
  }
  _manager->clearConnectionCache();
}

QCoro::Task<AppHttpResponse> AppHttpClient::get(QString url) {
  // Nothing of `this` is touched after the first suspension: the client
  // may be gone by the time the exchange ends. Its manager and lookup
  // threads are used only while the client is open, and closing comes
  // first when it goes.
  auto state = _state;
  if (state->closed) throw ClientFailure("client is closed", url);
  QNetworkAccessManager& manager = *_manager;
  QThreadPool& lookups = *_lookups;

  // One timer over the whole exchange, every redirect and a request sent
  // again included: Qt's transfer time-out restarts on every byte, so a
  // slow trickle would never end.
  bool timedOut = false;
  QPointer<QNetworkReply> current;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&timedOut, &current] {
    timedOut = true;
    // Queued: aborting resumes this coroutine, which owns the timer.
    if (current) QMetaObject::invokeMethod(current.data(), &QNetworkReply::abort, Qt::QueuedConnection);
  });
  timer.start(_timeout);
  const auto endIfStopped = [&] {
    // Closing marks the state before it aborts anything.
    if (state->closed) throw ClientFailure("client is closed", url);
    if (timedOut) throw TimeoutFailure("no complete response in time", url);
  };

  std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply;
  std::optional<BodyReader> body;
  QUrl target(url);
  // Redirects are followed here, each hop a request of its own: Qt's own
  // following starts the new hop while the old hop's worker on the HTTP
  // thread may still be listening, and that worker then sends the old
  // request once more.
  for (int redirects = 0;; ++redirects) {
    QNetworkRequest request{target};
    request.setRawHeader("Accept", "application/json");
    // Named by us, so that Qt leaves the decoding to us: its own lets a
    // broken gzip stream through as a short body.
    request.setRawHeader("Accept-Encoding", "gzip");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only. While Qt negotiates HTTP/2 it holds every other request
    // to the host behind the first connection, and fails them all with it
    // when that one is reset: one broken source would take its sibling down.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Qt would keep an idle connection for two minutes and wake to close it
    // then, or to hear the server close it first.
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, idleConnectionSeconds);

    // The time-out finishes the lookup's promise as well, so that a
    // resolver that hangs holds the exchange no longer than any other
    // fault; whichever finishes second does nothing.
    const QString host = target.host();
    if (QHostAddress(host).isNull()) {
      const auto lookUp = lookUpInBackground(lookups, host);
      const auto giveUp = QObject::connect(&timer, &QTimer::timeout, [lookUp] { lookUp->finish(); });
      co_await lookUp->future();
      QObject::disconnect(giveUp);
      endIfStopped();
    }

    for (bool sentAgain = false;; sentAgain = true) {
      reply.reset(manager.get(request));
      current = reply.get();
      state->inFlight.emplace_back(reply.get());
      body.emplace(*reply, bodyLimit);
      const QString origin = originOf(target);
      const quint64 breaksBefore = state->breaks[origin];
      // Whether any of the request reached the server; Qt tells the headers
      // of the answer as well, which only follow it.
      bool sent = false;
      const auto onSent = [&sent] { sent = true; };
      const QMetaObject::Connection watches[] = {
          QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), onSent),
          QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), onSent),
          // Counted as the failure arrives: Qt reports the broken exchange
          // before the requests it failed along with it.
          QObject::connect(reply.get(), &QNetworkReply::errorOccurred, reply.get(),
                           [&sent, state, origin](QNetworkReply::NetworkError error) {
                             if (sent && !isHttpErrorStatus(error)) ++state->breaks[origin];
                           }),
          QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body] { body->readAvailable(); }),
      };
      reply->setReadBufferSize(64 * 1024);

      co_await qCoro(reply.get()).waitForFinished();
      for (const auto& watch : watches) QObject::disconnect(watch);
      std::erase_if(state->inFlight, [&](const QPointer<QNetworkReply>& r) { return r.isNull() || r == reply.get(); });
      endIfStopped();

      const auto error = reply->error();
      const bool failedUnsent = !sent && error != QNetworkReply::NoError && !isHttpErrorStatus(error);
      const bool failedWithAnother = failedUnsent && state->breaks[origin] > breaksBefore;
      if (!failedWithAnother || sentAgain) break;
    }

    if (reply->error() != QNetworkReply::NoError || !isRedirect(*reply)) break;
    // The same rules as Qt's own following, with nothing less safe than
    // https allowed after https.
    const QByteArray location = reply->rawHeader("Location");
    QUrl next = QUrl::fromEncoded(location);
    if (location.isEmpty() || !next.isValid()) throw ClientFailure("redirect without a valid Location", url);
    if (redirects == maxRedirects) throw ClientFailure("too many redirects", url);
    next = target.resolved(next);
    if (next.scheme() != QLatin1String("https") && next.scheme() != QLatin1String("http"))
      throw ClientFailure("redirect to an unknown protocol", url);
    if (target.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http"))
      throw ClientFailure("insecure redirect", url);
    target = std::move(next);
  }
  timer.stop();

  const auto error = reply->error();
  if (auto fault = body->fault()) throw FormatFailure(*fault, url);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (error == QNetworkReply::NoError || (isHttpErrorStatus(error) && status.isValid())) {
    AppHttpResponse response;
    response.statusCode = status.toInt();
    response.headers = headersOf(*reply);
    auto bytes = body->finish();
    if (!bytes) throw FormatFailure(body->fault().value_or("body is not valid in its content coding"), url);
    response.body = *std::move(bytes);
    response.url = url;
    co_return response;
  }
  const std::string message = reply->errorString().toStdString();
  if (error == QNetworkReply::SslHandshakeFailedError) throw TlsFailure(message, url, error);
  if (isClientLevel(error)) throw ClientFailure(message, url);
  throw NetworkServiceFailure(message, url, error);
}

}  // namespace orvanta
