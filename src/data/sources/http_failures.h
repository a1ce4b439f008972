#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace orvanta {

// A failure of an exchange with the outside world that the rates
// repository absorbs: the source is then simply missing. Runtime errors,
// so a provider that lets one through has it retried.
class HttpFailure : public std::runtime_error {
 public:
  explicit HttpFailure(const std::string& message, QString url = {})
      : std::runtime_error(url.isEmpty() ? message : message + " (" + url.toStdString() + ")"),
        _url(std::move(url)) {}

  // The request's address, empty when the failure did not come from one.
  const QString& url() const { return _url; }

 private:
  QString _url;
};

// The exchange did not complete at the network or HTTP level, or the
// client was already closed.
class ClientFailure : public HttpFailure {
 public:
  using HttpFailure::HttpFailure;
};

// The exchange, body included, took longer than the client's time-out.
class TimeoutFailure : public HttpFailure {
 public:
  using HttpFailure::HttpFailure;
};

// The body is not valid in its character encoding, or the Content-Type
// does not parse as a media type.
class FormatFailure : public HttpFailure {
 public:
  using HttpFailure::HttpFailure;
};

// Any other failure of the network stack. Deliberately outside
// HttpFailure: the repository lets these through, and the provider
// container retries them.
class NetworkServiceFailure : public std::runtime_error {
 public:
  NetworkServiceFailure(const std::string& message, QString url, int qtError)
      : std::runtime_error(message + " (" + url.toStdString() + ")"), _url(std::move(url)), _qtError(qtError) {}

  const QString& url() const { return _url; }
  // The QNetworkReply::NetworkError it came from.
  int qtError() const { return _qtError; }

 private:
  QString _url;
  int _qtError;
};

// The TLS handshake failed: an untrusted, expired or mismatched
// certificate, or no common protocol.
class TlsFailure : public NetworkServiceFailure {
 public:
  using NetworkServiceFailure::NetworkServiceFailure;
};

}  // namespace orvanta
