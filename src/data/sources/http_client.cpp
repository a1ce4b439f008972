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

namespace {

QNetworkRequest requestFor(const QUrl& target) {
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
  request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                       AppHttpClient::idleConnectionSeconds);
  return request;
}

}  // namespace

// One get, from its first request to its response: the time-out over all
// of it, the reply in flight and its body. Lives in the coroutine frame of
// get(), and holds nothing of the client but what is shared with it or
// used only while the client is open.
class AppHttpClient::Exchange {
 public:
  Exchange(std::shared_ptr<State> state, QNetworkAccessManager& manager, QThreadPool& lookups, QString url,
           std::chrono::milliseconds timeout)
      : _state(std::move(state)), _manager(manager), _lookups(lookups), _url(std::move(url)) {
    // One timer over the whole exchange, every redirect and a request sent
    // again included: Qt's transfer time-out restarts on every byte, so a
    // slow trickle would never end.
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      _timedOut = true;
      // Queued: aborting resumes the coroutine, which owns the timer.
      if (_current) QMetaObject::invokeMethod(_current.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
    _timer.start(timeout);
  }

  // Waits until `host` is in Qt's host cache, if it is a name.
  QCoro::Task<> lookUp(const QString& host) {
    if (!QHostAddress(host).isNull()) co_return;
    // The time-out finishes the lookup's promise as well, so that a
    // resolver that hangs holds the exchange no longer than any other
    // fault; whichever finishes second does nothing.
    const auto lookedUp = lookUpInBackground(_lookups, host);
    const auto giveUp = QObject::connect(&_timer, &QTimer::timeout, [lookedUp] { lookedUp->finish(); });
    co_await lookedUp->future();
    QObject::disconnect(giveUp);
    endIfStopped();
  }

  // Sends the request and takes its reply in full. A request that Qt
  // failed along with another exchange to the same origin, before any of
  // it went out, is sent once more.
  QCoro::Task<> send(const QNetworkRequest& request, const QString& origin) {
    const bool failedWithAnother = co_await sendOnce(request, origin);
    if (failedWithAnother) co_await sendOnce(request, origin);
  }

  // Where the reply sends us, if it is a redirect: by the same rules as
  // Qt's own following, with nothing less safe than https allowed after
  // https. `redirects` is how many were followed before it.
  std::optional<QUrl> redirectTarget(const QUrl& from, int redirects) const {
    if (_reply->error() != QNetworkReply::NoError || !isRedirect(*_reply)) return std::nullopt;
    const QByteArray location = _reply->rawHeader("Location");
    QUrl next = QUrl::fromEncoded(location);
    if (location.isEmpty() || !next.isValid()) throw ClientFailure("redirect without a valid Location", _url);
    if (redirects == maxRedirects) throw ClientFailure("too many redirects", _url);
    next = from.resolved(next);
    if (next.scheme() != QLatin1String("https") && next.scheme() != QLatin1String("http"))
      throw ClientFailure("redirect to an unknown protocol", _url);
    if (from.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http"))
      throw ClientFailure("insecure redirect", _url);
    return next;
  }

  // The last reply as the response, or the failure it ended in.
  AppHttpResponse response() {
    _timer.stop();
    const auto error = _reply->error();
    if (auto fault = _body->fault()) throw FormatFailure(*fault, _url);

    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::NoError || (isHttpErrorStatus(error) && status.isValid())) {
      AppHttpResponse response;
      response.statusCode = status.toInt();
      response.headers = headersOf(*_reply);
      auto bytes = _body->finish();
      if (!bytes) throw FormatFailure(_body->fault().value_or("body is not valid in its content coding"), _url);
      response.body = *std::move(bytes);
      response.url = _url;
      return response;
    }
    const std::string message = _reply->errorString().toStdString();
    if (error == QNetworkReply::SslHandshakeFailedError) throw TlsFailure(message, _url, error);
    if (isClientLevel(error)) throw ClientFailure(message, _url);
    throw NetworkServiceFailure(message, _url, error);
  }

 private:
  // Whether Qt failed the request along with another exchange to the same
  // origin before any of it went out.
  QCoro::Task<bool> sendOnce(const QNetworkRequest& request, const QString& origin) {
    _reply.reset(_manager.get(request));
    _current = _reply.get();
    _state->inFlight.emplace_back(_reply.get());
    _body.emplace(*_reply, bodyLimit);
    const quint64 breaksBefore = _state->breaks[origin];
    // Whether any of the request reached the server; Qt tells the headers
    // of the answer as well, which only follow it.
    bool sent = false;
    const auto onSent = [&sent] { sent = true; };
    QNetworkReply* reply = _reply.get();
    const QMetaObject::Connection watches[] = {
        QObject::connect(reply, &QNetworkReply::requestSent, reply, onSent),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onSent),
        // Counted as the failure arrives: Qt reports the broken exchange
        // before the requests it failed along with it.
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                         [&sent, state = _state, origin](QNetworkReply::NetworkError error) {
                           if (sent && !isHttpErrorStatus(error)) ++state->breaks[origin];
                         }),
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { _body->readAvailable(); }),
    };
    reply->setReadBufferSize(64 * 1024);

    co_await qCoro(reply).waitForFinished();
    for (const auto& watch : watches) QObject::disconnect(watch);
    std::erase_if(_state->inFlight, [&](const QPointer<QNetworkReply>& r) { return r.isNull() || r == reply; });
    endIfStopped();

    const auto error = reply->error();
    const bool failedUnsent = !sent && error != QNetworkReply::NoError && !isHttpErrorStatus(error);
    co_return failedUnsent && _state->breaks[origin] > breaksBefore;
  }

  void endIfStopped() const {
    // Closing marks the state before it aborts anything.
    if (_state->closed) throw ClientFailure("client is closed", _url);
    if (_timedOut) throw TimeoutFailure("no complete response in time", _url);
  }

  std::shared_ptr<State> _state;
  QNetworkAccessManager& _manager;
  QThreadPool& _lookups;
  QString _url;
  QTimer _timer;
  bool _timedOut = false;
  QPointer<QNetworkReply> _current;
  std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> _reply;
  std::optional<BodyReader> _body;
};

QCoro::Task<AppHttpResponse> AppHttpClient::get(QString url) {
  if (_state->closed) throw ClientFailure("client is closed", url);
  // Nothing of `this` is touched after the first suspension: the client
  // may be gone by the time the exchange ends. Its manager and lookup
  // threads are used only while the client is open, and closing comes
  // first when it goes.
  Exchange exchange(_state, *_manager, *_lookups, url, _timeout);
  // Redirects are followed here, each hop a request of its own: Qt's own
  // following starts the new hop while the old hop's worker on the HTTP
  // thread may still be listening, and that worker then sends the old
  // request once more.
  QUrl target(url);
  for (int redirects = 0;; ++redirects) {
    co_await exchange.lookUp(target.host());
    co_await exchange.send(requestFor(target), originOf(target));
    auto next = exchange.redirectTarget(target, redirects);
    if (!next) break;
    target = *std::move(next);
  }
  co_return exchange.response();
}

}  // namespace orvanta
