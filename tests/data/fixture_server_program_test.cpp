/*
 * Runs the standalone fixture server as a child process and checks it from outside, by its output,
 * its exit code and its answers over HTTPS. The first test writes certificate, key and routes to a
 * temporary folder, learns the port from the server's first output line and then fetches the
 * routes with a client. The second hands it a route file it must refuse.
 */
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "task_failure.h"
#include "loopback.h"

using namespace std::chrono_literals;

namespace orvanta::testing {
namespace {

// The standalone server, as the desktop tests drive it: certificate, key
// and route file on the command line.
TEST(FixtureServerProgram, ServesTheRouteFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto write = [&](const char* name, const QByteArray& data) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
  };
  const auto& pem = TestCertificates::shared().trusted();
  const QString cert = write("cert.pem", pem.certificate);
  const QString key = write("key.pem", pem.key);
  const QString routes = write("routes.json", R"({"routes": {
    "/v1/dolares/paralelo": {"headers": {"Content-Type": "application/json"}, "bodyJson": {"promedio": 41.25}},
    "/api/binancep2p/ETH/VES/1": {"status": 503, "headers": [["X-A", "1"], ["X-A", "2"]], "bodyBase64": "/w=="},
    "/slow": {"headerDelayMs": 2000, "body": "late"}
  }})");

  QProcess server;
  // Port 0 lets the system pick a free port, so runs side by side do not collide.
  server.start(ORVANTA_FIXTURE_SERVER,
               {"--listen", "127.0.0.1:0", "--cert", cert, "--key", key, "--routes", routes});
  ASSERT_TRUE(server.waitForStarted(5000));
  // Also ends when the process exits, so a failed start shows at the banner check instead of after
  // ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; }, 10000));
  const QByteArray banner = server.readLine().trimmed();
  ASSERT_TRUE(banner.startsWith("listening on 127.0.0.1:")) << banner.constData();
  const QString base = "https://127.0.0.1:" + QString::fromLatin1(banner.mid(banner.lastIndexOf(':') + 1));

  // Shorter than the 2000 ms header delay of /slow, which must time out, while the 10 s given to
  // runTask leave room for the task to finish with that failure.
  auto client = makeClient(1000ms);
  auto paralelo = runTask(client->get(base + "/v1/dolares/paralelo"), 10s);
  ASSERT_TRUE(paralelo->done);
  EXPECT_EQ(paralelo->get().statusCode, 200);
  EXPECT_EQ(paralelo->get().body, R"({"promedio":41.25})");

  auto eth = runTask(client->get(base + "/api/binancep2p/ETH/VES/1"), 10s);
  ASSERT_TRUE(eth->done);
  EXPECT_EQ(eth->get().statusCode, 503);
  EXPECT_EQ(eth->get().body, "\xFF");
  // Two headers of one name arrive as one value joined by a comma, under the lower-case name.
  EXPECT_EQ(eth->get().headers.at("x-a"), "1, 2");

  auto slow = runTask(client->get(base + "/slow"), 10s);
  ASSERT_TRUE(slow->done);
  EXPECT_THROW(slow->get(), TimeoutFailure);

  auto missing = runTask(client->get(base + "/nowhere"), 10s);
  ASSERT_TRUE(missing->done);
  EXPECT_EQ(missing->get().statusCode, 404);

  // The banner was read before, so the next line is the log of the first request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.canReadLine(); }, 5000));
  EXPECT_EQ(server.readLine().trimmed(), "GET /v1/dolares/paralelo");
  server.kill();
  server.waitForFinished(5000);
}

TEST(FixtureServerProgram, RejectsABadRouteFile) {
  QTemporaryDir dir;
  QFile routes(dir.filePath("routes.json"));
  ASSERT_TRUE(routes.open(QIODevice::WriteOnly));
  routes.write(R"({"routes": {"/a": {"ending": "explode"}}})");
  // Flushes the buffered text; the server could otherwise read an empty file.
  routes.close();
  QFile cert(dir.filePath("c.pem")), key(dir.filePath("k.pem"));
  ASSERT_TRUE(cert.open(QIODevice::WriteOnly) && key.open(QIODevice::WriteOnly));
  // A real certificate and key, so that the route file is the one thing left to refuse.
  cert.write(TestCertificates::shared().trusted().certificate);
  key.write(TestCertificates::shared().trusted().key);
  cert.close();
  key.close();
  QProcess server;
  server.start(ORVANTA_FIXTURE_SERVER, {"--listen", "127.0.0.1:0", "--cert", cert.fileName(), "--key",
                                        key.fileName(), "--routes", routes.fileName()});
  ASSERT_TRUE(server.waitForFinished(10000));
  EXPECT_EQ(server.exitCode(), 2);
  EXPECT_TRUE(server.readAllStandardError().contains("explode"));
}

}  // namespace
}  // namespace orvanta::testing
