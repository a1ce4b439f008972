#pragma once

// Certificates made with openssl for one test run: a CA that only this
// process trusts, and leaves for 127.0.0.1 that it signs (one of them
// expired), plus a self-signed leaf nobody trusts.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace orvanta::testing {

struct PemPair {
  QByteArray certificate;
  QByteArray key;
};

class TestCertificates {
 public:
  // Runs openssl into a fresh temporary directory; throws
  // std::runtime_error when it fails.
  TestCertificates();

  // Adds the CA to the process's default TLS configuration, which every
  // QNetworkAccessManager made afterwards starts from.
  void trustInThisProcess() const;

  const PemPair& trusted() const { return _trusted; }
  const PemPair& expired() const { return _expired; }
  const PemPair& untrusted() const { return _untrusted; }
  QString directory() const { return _dir.path(); }
  QString caPath() const { return _dir.filePath("ca.pem"); }

  // The whole set, made once per process.
  static const TestCertificates& shared();

 private:
  QTemporaryDir _dir;
  QByteArray _ca;
  PemPair _trusted;
  PemPair _expired;
  PemPair _untrusted;
};

}  // namespace orvanta::testing
