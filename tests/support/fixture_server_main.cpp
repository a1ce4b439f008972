// orvanta_fixture_server: the loopback HTTPS fixture as a program, for
// tests that run the desktop binary against fake rate services.
//
// Usage:
//   orvanta_fixture_server --listen ADDRESS:PORT --cert CERT.pem --key KEY.pem --routes ROUTES.json
//
//   --listen  address and port to listen on, e.g. 127.0.0.1:443; port 0
//             picks a free one.
//   --cert    PEM certificate chain, leaf first. One server presents one
//             chain, so give the leaf every name it serves as a
//             subjectAltName (e.g. DNS:ve.dolarapi.com, DNS:criptoya.com).
//   --key     PEM private key of the leaf (RSA, EC or DSA, unencrypted).
//   --routes  JSON route file:
//     {
//       "routes": {
//         "/v1/cotizaciones": {
//           "status": 200,                          default 200
//           "headers": {"Content-Type": "application/json"},
//                      or [["Name", "value"], ...] to repeat a name;
//                      Content-Length is added unless given
//           "body": "text sent as UTF-8",           at most one of body,
//           "bodyJson": [ ...any JSON... ],         bodyJson (sent
//           "bodyBase64": "AAEC",                   compact) and bodyBase64
//           "headerDelayMs": 0,                     before the status line
//           "bodyDelayMs": 0,                       between headers and body
//           "trickleMs": 0,                         if set, one body byte
//                                                   per interval
//           "ending": "complete"                    or closeMidBody,
//                      resetMidBody, reset (RST before any byte), hang
//         }
//       }
//     }
//   Paths match without the query string; others get 404. Connections
//   stay open between requests.
//
// Once listening it prints "listening on ADDRESS:PORT" on stdout, then
// one line per request ("GET /path"), and runs until killed. It exits 2
// on bad arguments or files, 1 when it cannot listen.

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

#include <cstdio>
#include <stdexcept>

#include "fixture_server.h"

namespace {

int usage(const char* message) {
  std::fprintf(stderr,
               "orvanta_fixture_server: %s\n"
               "usage: orvanta_fixture_server --listen ADDRESS:PORT --cert CERT.pem --key KEY.pem "
               "--routes ROUTES.json\n",
               message);
  return 2;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString listen, cert, key, routesPath;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& flag = args[i];
    if (i + 1 >= args.size()) return usage("missing value after an option");
    const QString value = args[++i];
    if (flag == "--listen") {
      listen = value;
    } else if (flag == "--cert") {
      cert = value;
    } else if (flag == "--key") {
      key = value;
    } else if (flag == "--routes") {
      routesPath = value;
    } else {
      return usage("unknown option");
    }
  }
  if (listen.isEmpty() || cert.isEmpty() || key.isEmpty() || routesPath.isEmpty())
    return usage("--listen, --cert, --key and --routes are all required");
  const auto colon = listen.lastIndexOf(':');
  bool portOk = false;
  const uint port = colon > 0 ? listen.mid(colon + 1).toUInt(&portOk) : 0;
  const QHostAddress address(listen.left(colon));
  if (!portOk || port > 65535 || address.isNull()) return usage("--listen takes ADDRESS:PORT");

  try {
    orvanta::testing::FixtureServer server(readAll(cert), readAll(key));
    for (auto& [path, route] : orvanta::testing::readRouteFile(readAll(routesPath)))
      server.setRoute(path, std::move(route));
    if (!server.listen(address, static_cast<quint16>(port))) {
      std::fprintf(stderr, "orvanta_fixture_server: cannot listen on %s\n", qPrintable(listen));
      return 1;
    }
    QObject::connect(&server, &orvanta::testing::FixtureServer::requestReceived, &server,
                     [](const QByteArray& method, const QByteArray& path) {
                       std::printf("%s %s\n", method.constData(), path.constData());
                       std::fflush(stdout);
                     });
    std::printf("listening on %s:%u\n", qPrintable(address.toString()), server.port());
    std::fflush(stdout);
    return app.exec();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "orvanta_fixture_server: %s\n", e.what());
    return 2;
  }
}
