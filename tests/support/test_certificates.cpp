/*
 * Makes a throwaway set of TLS certificates by running the openssl command in a temporary
 * directory, then keeps the PEM texts in memory. Order matters: the extension file and the CA must
 * exist before a leaf can be signed. A failed step throws, so an object that got built holds the
 * full set. Trusting the CA is a separate call that construction does not make.
 */
#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace orvanta::testing {

namespace {

void openssl(const QString& workDir, const QStringList& args) {
  QProcess process;
  process.setWorkingDirectory(workDir);
  // openssl reports its errors on stderr; merged, they reach the exception's text through
  // readAll().
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start("openssl", args);
  // waitForFinished() is also false when openssl could not start, so a missing program throws here
  // too.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    throw std::runtime_error("openssl " + args.join(' ').toStdString() + " failed: " +
                             process.readAll().toStdString());
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// -nodes leaves the key unencrypted, so openssl never stops to ask for a passphrase.
const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

TestCertificates::TestCertificates() {
  if (!_dir.isValid()) throw std::runtime_error("no temporary directory for certificates");
  const QString d = _dir.path();
  writeFile(_dir.filePath("leaf.ext"),
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
            "basicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n");
  openssl(d, QStringList{"req", "-x509"} + ecKey +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Orvanta Test CA"});
  auto signedLeaf = [&](const QString& name, const QString& days) {
    openssl(d, QStringList{"req"} + ecKey +
                   QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=127.0.0.1"});
    // Signing takes the extensions from leaf.ext, as the request carries no alternative names of
    // its own.
    openssl(d, {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", days, "-extfile", "leaf.ext", "-out", name + ".pem"});
    return PemPair{readFile(_dir.filePath(name + ".pem")), readFile(_dir.filePath(name + ".key"))};
  };
  _trusted = signedLeaf("trusted", "2");
  // A validity that ended a day before it began: expired by any clock.
  _expired = signedLeaf("expired", "-1");
  // Names the same hosts as the signed leaves, so what sets it apart is its issuer: itself.
  openssl(d, QStringList{"req", "-x509"} + ecKey +
                 QStringList{"-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  _untrusted = PemPair{readFile(_dir.filePath("untrusted.pem")), readFile(_dir.filePath("untrusted.key"))};
  _ca = readFile(caPath());
}

void TestCertificates::trustInThisProcess() const {
  // Qt reads no SSL_CERT_FILE: the default configuration is the one place
  // to add a CA for the whole process.
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Adds to the CAs already in this copy, which takes effect only once set back as the default.
  config.addCaCertificates(QSslCertificate::fromData(_ca, QSsl::Pem));
  QSslConfiguration::setDefaultConfiguration(config);
}

const TestCertificates& TestCertificates::shared() {
  // If construction throws, the static stays unmade and the next call tries again.
  static const TestCertificates certificates;
  return certificates;
}

}  // namespace orvanta::testing
