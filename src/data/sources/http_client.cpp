#include "data/sources/http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "data/sources/body_decoder.h"
#include "data/sources/body_text.h"

namespace orvanta {

namespace {

std::string lowerAscii(QByteArrayView name) {
  std::string out(name.begin(), name.end());
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::string trimTrailingSpace(QByteArrayView value) {
  std::string out(value.begin(), value.end());
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r' || out.back() == '\n'))
    out.pop_back();
  return out;
}

// Qt has already merged a repeated header into one value; names that
// differ only in case are merged here.
std::map<std::string, std::string> headersOf(const QNetworkReply& reply) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : reply.rawHeaderPairs()) {
    auto [it, inserted] = headers.try_emplace(lowerAscii(name), trimTrailingSpace(value));
    if (!inserted) it->second += "," + trimTrailingSpace(value);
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
    if (!_decoder && !start()) return stop();
    char chunk[16 * 1024];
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
    : _timeout(timeout) {
  _managers.push_back(std::move(inner));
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
  for (const auto& manager : _managers) manager->clearConnectionCache();
}

QNetworkAccessManager& AppHttpClient::_idleManager() {
  for (const auto& manager : _managers) {
    const bool busy = std::any_of(_state->inFlight.begin(), _state->inFlight.end(),
                                  [&](const QPointer<QNetworkReply>& r) { return r && r->manager() == manager.get(); });
    if (!busy) return *manager;
  }
  auto manager = std::make_unique<QNetworkAccessManager>();
  manager->setProxy(_managers.front()->proxy());
  return *_managers.emplace_back(std::move(manager));
}

QCoro::Task<AppHttpResponse> AppHttpClient::get(QString url) {
  // Nothing of `this` is touched after the first suspension: the client
  // may be gone by the time the exchange ends.
  auto state = _state;
  if (state->closed) throw ClientFailure("client is closed", url);

  QNetworkRequest request{QUrl(url)};
  request.setRawHeader("Accept", "application/json");
  // Named by us, so that Qt leaves the decoding to us: its own lets a
  // broken gzip stream through as a short body.
  request.setRawHeader("Accept-Encoding", "gzip");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(maxRedirects);
  // HTTP/1.1 only. While Qt negotiates HTTP/2 it holds every other request
  // to the host behind the first connection, and fails them all with it
  // when that one is reset: one broken source would take its sibling down.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply(_idleManager().get(request));
  state->inFlight.emplace_back(reply.get());

  // One timer over the whole exchange: Qt's transfer time-out restarts on
  // every byte, so a slow trickle would never end.
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
    timedOut = true;
    // Queued: aborting resumes this coroutine, which owns the timer.
    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  timer.start(_timeout);

  BodyReader body(*reply, bodyLimit);
  reply->setReadBufferSize(64 * 1024);
  const auto reading =
      QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body] { body.readAvailable(); });

  co_await qCoro(reply.get()).waitForFinished();
  timer.stop();
  QObject::disconnect(reading);
  std::erase_if(state->inFlight, [&](const QPointer<QNetworkReply>& r) { return r.isNull() || r == reply.get(); });

  if (timedOut) throw TimeoutFailure("no complete response in time", url);
  const auto error = reply->error();
  if (error == QNetworkReply::OperationCanceledError && state->closed) throw ClientFailure("client is closed", url);
  if (auto fault = body.fault()) throw FormatFailure(*fault, url);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (error == QNetworkReply::NoError || (isHttpErrorStatus(error) && status.isValid())) {
    AppHttpResponse response;
    response.statusCode = status.toInt();
    response.headers = headersOf(*reply);
    auto bytes = body.finish();
    if (!bytes) throw FormatFailure(body.fault().value_or("body is not valid in its content coding"), url);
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
