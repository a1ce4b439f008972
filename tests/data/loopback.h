#pragma once

// Loopback HTTPS servers for the data tests: one with a certificate this
// process trusts, one with a self-signed certificate, one with an expired
// one, and a port where nothing listens.

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <chrono>
#include <memory>

#include "data/sources/http_client.h"
#include "fixture_server.h"
#include "test_certificates.h"

namespace orvanta::testing {

struct Loopback {
  Loopback()
      : trusted(TestCertificates::shared().trusted().certificate, TestCertificates::shared().trusted().key),
        untrusted(TestCertificates::shared().untrusted().certificate, TestCertificates::shared().untrusted().key),
        expired(TestCertificates::shared().expired().certificate, TestCertificates::shared().expired().key) {
    trusted.listen();
    untrusted.listen();
    expired.listen();
    // Free a port the kernel just gave out: nothing listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    refusedBaseUrl = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
  }

  FixtureServer trusted;
  FixtureServer untrusted;
  FixtureServer expired;
  QString refusedBaseUrl;
};

inline std::shared_ptr<AppHttpClient> makeClient(std::chrono::milliseconds timeout = std::chrono::milliseconds{5000}) {
  return std::make_shared<AppHttpClient>(std::make_unique<QNetworkAccessManager>(), timeout);
}

// Adds a chain of `hops` redirects on `server` under `prefix`, ending at
// `target`; returns the chain's first path.
inline QByteArray addRedirectChain(FixtureServer& server, const QByteArray& prefix, int hops, const QString& target) {
  QString next = target;
  for (int i = hops; i >= 1; --i) {
    const QByteArray path = prefix + "/hop" + QByteArray::number(i);
    server.setRoute(path, FixtureRoute::redirectTo(next));
    next = server.baseUrl() + QString::fromUtf8(path);
  }
  return prefix + "/hop1";
}

}  // namespace orvanta::testing
