// Times whole rates fetches against four loopback HTTPS sources run by a
// fixture server on its own thread, and prints medians.
//
//   parallel: every source answers after D ms; the fetch should take
//             about D, not 4·D (goal: wall / D <= 1 + 50 / D).
//   hanging:  one source never answers; the fetch should end at the
//             client's 5 s time-out with the other three present.
//   endless:  one source streams a 100 MB body; the client stops at its
//             1 MiB limit, the other three present, and the peak RSS of
//             the process (server thread included) grows by about the
//             limit, not by the body.
//
// Usage: orvanta_rates_bench [--delay-ms D] [--runs N] [--hang-runs M]

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "data/repositories/remote_rates_repository.h"
#include "data/sources/http_client.h"
#include "fixture_server.h"
#include "rate_sources.h"
#include "test_certificates.h"

using namespace std::chrono_literals;
using orvanta::testing::FixtureRoute;
using orvanta::testing::FixtureServer;

namespace {

using orvanta::testing::sourcePaths;
using orvanta::testing::plainBodies;

// The server lives on its own thread so its TLS work does not queue behind
// the client's on one event loop.
class ServerThread {
 public:
  ServerThread(std::chrono::milliseconds delay, int hangingSource, int endlessSource = -1) {
    const auto& pem = orvanta::testing::TestCertificates::shared().trusted();
    _server = new FixtureServer(pem.certificate, pem.key);
    for (int i = 0; i < 4; ++i) {
      FixtureRoute route = FixtureRoute::json(plainBodies[i]);
      route.headerDelay = delay;
      if (i == hangingSource) route.ending = FixtureRoute::Ending::hang;
      if (i == endlessSource) {
        route.generatedBodySize = 100LL * 1024 * 1024;
        route.closeDelimited = true;
      }
      _server->setRoute(sourcePaths[i], route);
    }
    _server->moveToThread(&_thread);
    _thread.start();
    QMetaObject::invokeMethod(
        _server, [this] { _server->listen(); }, Qt::BlockingQueuedConnection);
  }
  ~ServerThread() {
    QMetaObject::invokeMethod(_server, [this] { delete _server; }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
  }
  QString baseUrl() const { return _server->baseUrl(); }
  qint64 generatedBytesSent() const {
    qint64 sent = 0;
    QMetaObject::invokeMethod(
        _server, [&] { sent = _server->generatedBytesSent(); }, Qt::BlockingQueuedConnection);
    return sent;
  }

 private:
  QThread _thread;
  FixtureServer* _server;
};

struct Fetch {
  double seconds = 0;
  std::size_t rates = 0;
  bool failed = false;
};

Fetch timeFetch(orvanta::RemoteRatesRepository& repository) {
  Fetch result;
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  auto drive = [&]() -> QCoro::Task<void> {
    try {
      const auto snapshot = co_await repository.fetchLatest();
      result.rates = snapshot.rates().size();
    } catch (...) {
      result.failed = true;
    }
    done = true;
  };
  auto task = drive();
  while (!done && std::chrono::steady_clock::now() - start < 30s)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// The process's peak resident set so far, in KiB.
long peakRssKib() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const auto n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::shared_ptr<orvanta::AppHttpClient> newClient() {
  return std::make_shared<orvanta::AppHttpClient>(std::make_unique<QNetworkAccessManager>(), 5000ms);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int delayMs = 300, runs = 15, hangRuns = 3;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--delay-ms") delayMs = args[i + 1].toInt();
    if (args[i] == "--runs") runs = args[i + 1].toInt();
    if (args[i] == "--hang-runs") hangRuns = args[i + 1].toInt();
  }
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  orvanta::testing::TestCertificates::shared().trustInThisProcess();
  const double d = delayMs / 1000.0;

  {
    ServerThread server(std::chrono::milliseconds(delayMs), -1);
    std::vector<double> cold, warm;
    bool allComplete = true;
    for (int r = 0; r < runs; ++r) {
      // Cold: a new client, so four new TLS connections.
      orvanta::RemoteRatesRepository fresh(newClient(), server.baseUrl(), server.baseUrl());
      const Fetch f = timeFetch(fresh);
      allComplete = allComplete && !f.failed && f.rates == 5;
      cold.push_back(f.seconds);
    }
    auto client = newClient();
    orvanta::RemoteRatesRepository reused(client, server.baseUrl(), server.baseUrl());
    timeFetch(reused);
    for (int r = 0; r < runs; ++r) {
      const Fetch f = timeFetch(reused);
      allComplete = allComplete && !f.failed && f.rates == 5;
      warm.push_back(f.seconds);
    }
    std::printf("parallel, D = %d ms, %d runs each, all five rates every time: %s\n", delayMs, runs,
                allComplete ? "yes" : "NO");
    std::printf("  new connections:    median %.1f ms, wall/D %.3f (goal <= %.3f)\n", median(cold) * 1000,
                median(cold) / d, 1 + 50.0 / delayMs);
    std::printf("  reused connections: median %.1f ms, wall/D %.3f (goal <= %.3f)\n", median(warm) * 1000,
                median(warm) / d, 1 + 50.0 / delayMs);
  }
  {
    ServerThread server(0ms, 3);
    std::vector<double> times;
    bool threePresent = true;
    for (int r = 0; r < hangRuns; ++r) {
      orvanta::RemoteRatesRepository repository(newClient(), server.baseUrl(), server.baseUrl());
      const Fetch f = timeFetch(repository);
      threePresent = threePresent && !f.failed && f.rates == 4;  // BCV, EUR, MON, USDT
      times.push_back(f.seconds);
    }
    std::printf("one source hanging, %d runs: median %.3f s (goal 5.0 +/- 0.1), min %.3f, max %.3f, "
                "other three present: %s\n",
                hangRuns, median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), threePresent ? "yes" : "NO");
  }
  {
    ServerThread server(0ms, -1, 2);
    // A fetch that reads every source in full first, so the figure below
    // shows the endless body alone.
    {
      ServerThread plain(0ms, -1);
      orvanta::RemoteRatesRepository repository(newClient(), plain.baseUrl(), plain.baseUrl());
      timeFetch(repository);
    }
    const long before = peakRssKib();
    orvanta::RemoteRatesRepository repository(newClient(), server.baseUrl(), server.baseUrl());
    const Fetch f = timeFetch(repository);
    const long after = peakRssKib();
    std::printf("one source streaming 100 MB: %.3f s, %zu rates (goal 4), server sent %.1f MiB, "
                "peak RSS %ld -> %ld KiB (+%ld KiB)\n",
                f.seconds, f.rates, double(server.generatedBytesSent()) / (1024 * 1024), before, after, after - before);
  }
  return 0;
}
