/*
 * Runs RemoteRatesRepository::fetchLatest() against loopback servers and checks the snapshot or
 * the failure it ends with. Four sources share one index, 0 to 3, across sourceCodes, sourceNames,
 * goodBodies, latin1Bodies, RowSetup::routes and sourcePaths, so a change of order must reach them
 * all. HostileSources works from a table: each Row starts from four good answers, arrange() spoils
 * some, the routes are installed, the fetch runs, and check() judges the outcome. A source that
 * gives no usable answer loses its own codes, while a certificate failure or a moneda of the wrong
 * type fails the whole fetch.
 */
#include "data/repositories/remote_rates_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "task_failure.h"
#include "data/repositories/rate_reading.h"
#include "gzip.h"
#include "loopback.h"
#include "rate_sources.h"
#include "rate_table_printer.h"

using namespace std::chrono;

namespace orvanta::testing {
namespace {

// Source 0 yields two codes, so losing it takes both BCV and EUR out of the expected table.
const std::array<std::vector<std::string>, 4> sourceCodes{{{"BCV", "EUR"}, {"MON"}, {"USDT"}, {"ETH"}}};
const std::array<const char*, 4> sourceNames{"Official", "Paralelo", "Usdt", "Eth"};

const QByteArray usdEntry = R"({"fuente":"oficial","moneda":"USD","nombre":"Oficial","promedio":36.5})";
const QByteArray eurEntry = R"({"fuente":"oficial","moneda":"EUR","nombre":"Oficial","promedio":"39.10"})";
// Its 40 must not reach MON, which fullTable() expects from source 1 at 41.25.
const QByteArray paraleloEntry = R"({"fuente":"paralelo","moneda":"USD","nombre":"Paralelo","promedio":40})";

QByteArray officialList(const QByteArray& usd) { return "[" + usd + "," + eurEntry + "," + paraleloEntry + "]"; }

// Some figures are strings and some are numbers, and both must be read. For USDT, ask 40 and bid
// 38 give the mid (40 + 38) / 2 = 39, with totalAsk and totalBid playing no part; for ETH the mid
// is 119500.5.
const std::array<QByteArray, 4> goodBodies{
    officialList(usdEntry),
    R"({"fuente":"paralelo","nombre":"Paralelo","promedio":41.25})",
    R"({"ask":"40","totalAsk":40.1,"bid":38,"totalBid":37.9,"time":1700000000})",
    R"({"ask":120000.5,"bid":"119000.5"})",
};

// The good bodies with a Latin-1 "ó" (0xF3) in a field nobody reads.
const std::array<QByteArray, 4> latin1Bodies{
    "[" + usdEntry + "," + eurEntry + R"(,{"fuente":"d)" + "\xF3" + R"(lar"}])",
    R"({"nombre":"D)" "\xF3" R"(lar","promedio":41.25})",
    R"({"nota":"d)" "\xF3" R"(lar","ask":"40","bid":38,"time":1700000000})",
    R"({"nota":"d)" "\xF3" R"(lar","ask":120000.5,"bid":"119000.5"})",
};

// The repository's clock in these tests: every answer ends at this time.
const Rate::Time answeredAt = sys_days{2026y / December / 16} + 13h + 30min;
const RemoteRatesRepository::Clock fixedClock = [] { return answeredAt; };

// A rate whose source gave no time.
Rate receivedRate(double ask, double bid, double mid) {
  return {ask, bid, mid, answeredAt, RateTimeKind::received, answeredAt};
}

RateTable fullTable() {
  RateTable t;
  t.set("BCV", receivedRate(36.5, 36.5, 36.5));
  t.set("EUR", receivedRate(39.1, 39.1, 39.1));
  t.set("MON", receivedRate(41.25, 41.25, 41.25));
  // Source 2 is the only one in goodBodies that sends a time, so only this rate is marked
  // sourceUpdate.
  t.set("USDT", {40, 38, 39, sys_seconds{1700000000s}, RateTimeKind::sourceUpdate, answeredAt});
  t.set("ETH", receivedRate(120000.5, 119000.5, 119500.5));
  return t;
}

RateTable without(const std::vector<std::string>& codes, RateTable from = fullTable()) {
  RateTable t;
  for (const auto& [code, rate] : from.entries()) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) t.set(code, rate);
  }
  return t;
}

// Where one row's sources live: routes under the row's own prefix on the
// trusted server.
struct RowSetup {
  // Shared with the other rows of the wave; the prefix is what keeps their paths apart.
  Loopback& net;
  QByteArray prefix;
  // Edits made here by arrange() count because HostileSources installs these four afterwards.
  // Routes that a row sets directly on a server come on top of them, such as redirect targets.
  std::array<FixtureRoute, 4> routes;
  QString officialBase;
  QString p2pBase;

  QString under(const QByteArray& path) const { return net.trusted.baseUrl() + QString::fromUtf8(prefix + path); }
};

using Check = std::function<void(const TaskOutcome<RatesSnapshot>&)>;

struct Row {
  std::string name;
  std::function<void(RowSetup&)> arrange;
  Check check;
  // Bounds on how long the fetch takes, where that is the point.
  std::chrono::milliseconds atLeast{0};
  std::chrono::milliseconds under{15s};
};

// expected is captured by value because the Check lives on in the row table after this call.
// ASSERT_FALSE leaves the lambda on a failure, so value is read only when there is none.
Check yields(RateTable expected) {
  return [expected](const TaskOutcome<RatesSnapshot>& out) {
    ASSERT_FALSE(out.failure) << "the fetch failed";
    EXPECT_EQ(out.value->rates(), expected);
  };
}

template <class Failure>
Check failsWith(std::function<void(const Failure&)> more = {}) {
  // The ASSERT must come first, as rethrowing a null exception_ptr is undefined. The rethrow lets
  // the catch clauses sort the failure by type, and more() looks at its details when one is given.
  return [more](const TaskOutcome<RatesSnapshot>& out) {
    ASSERT_TRUE(out.failure) << "the fetch yielded a snapshot";
    try {
      std::rethrow_exception(out.failure);
    } catch (const Failure& f) {
      if (more) more(f);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed with another kind: " << e.what();
    }
  };
}

FixtureRoute redirectTo(const QString& url) { return FixtureRoute::redirectTo(url); }

// Ways a single source can fail at the transport or encoding level, and
// whether the source still counts.
struct SourceFault {
  const char* name;
  std::function<void(RowSetup&, int source)> apply;
  bool sourceSurvives = false;
};

std::vector<SourceFault> sourceFaults() {
  auto set = [](FixtureRoute route) { return [route](RowSetup& s, int i) { s.routes[i] = route; }; };
  auto withBody = [](const char* contentType, int status) {
    return [contentType, status](RowSetup& s, int i) {
      // The body is the good one, so the status or the content type is what costs the source its
      // place.
      s.routes[i] = FixtureRoute::withContentType(contentType, goodBodies[i], status);
    };
  };
  FixtureRoute resetMidBody;
  FixtureRoute notModified;
  notModified.status = 304;
  FixtureRoute html = FixtureRoute::withContentType("text/html; charset=utf-8", "<!doctype html><p>Mantenimiento</p>");
  return {
      {"Refused", [](RowSetup& s, int i) { s.routes[i] = redirectTo(s.net.refusedBaseUrl + "/x"); }},
      {"ResetMidBody",
       [](RowSetup& s, int i) {
         s.routes[i] = FixtureRoute::json(goodBodies[i]);
         s.routes[i].ending = FixtureRoute::Ending::resetMidBody;
       }},
      {"HeadersThenSlowBody",
       [](RowSetup& s, int i) {
         s.routes[i] = FixtureRoute::json(goodBodies[i]);
         // The headers arrive at once and only the body is late. The source still drops out, so
         // the time-out has to cover the body as well.
         s.routes[i].bodyDelay = 6s;
       }},
      {"NotModified", set(notModified)},
      {"NotFoundWithJson", withBody("application/json", 404)},
      {"ServerErrorWithJson", withBody("application/json", 500)},
      {"Html", set(html)},
      {"Latin1PlainText",
       [](RowSetup& s, int i) { s.routes[i] = FixtureRoute::withContentType("text/plain", latin1Bodies[i]); },
       true},
      {"Latin1BytesAsJson", [](RowSetup& s, int i) { s.routes[i] = FixtureRoute::json(latin1Bodies[i]); }},
      {"UnparsableContentType", withBody("application/json; charset", 200)},
      {"GzipCutShort",
       [](RowSetup& s, int i) {
         // A gzip stream ends in eight bytes of checksum and length. Cutting just those leaves the
         // compressed data whole, so a reader that skipped the trailer would accept the body.
         s.routes[i] = FixtureRoute::json(gzipped(goodBodies[i]).chopped(8));
         s.routes[i].headers.emplace_back("Content-Encoding", "gzip");
       }},
      {"EndlessBody",
       [](RowSetup& s, int i) {
         s.routes[i] = FixtureRoute::json({});
         s.routes[i].generatedBodySize = 100LL * 1024 * 1024;
         // With the end marked only by closing the connection, no length is announced and the
         // client can't refuse the body up front; it has to give up while reading the 104,857,600
         // bytes.
         s.routes[i].closeDelimited = true;
       }},
      {"NullBody", set(FixtureRoute::json("null"))},
      {"TruncatedJson", [](RowSetup& s, int i) { s.routes[i] = FixtureRoute::json(goodBodies[i].chopped(3)); }},
      {"FiveRedirects",
       [](RowSetup& s, int i) {
         s.net.trusted.setRoute(s.prefix + "/final", FixtureRoute::json(goodBodies[i]));
         // The source's own redirect is the first hop and the chain adds four, so the good body is
         // reached after five and the source counts.
         s.routes[i] = redirectTo(s.net.trusted.baseUrl() + addRedirectChain(s.net.trusted, s.prefix + "/chain", 4, s.under("/final")));
       },
       true},
      {"SixRedirects",
       [](RowSetup& s, int i) {
         s.net.trusted.setRoute(s.prefix + "/final", FixtureRoute::json(goodBodies[i]));
         // One link more makes 1 + 5 = 6 redirects, which is past the limit and loses the source.
         s.routes[i] = redirectTo(s.net.trusted.baseUrl() + addRedirectChain(s.net.trusted, s.prefix + "/chain", 5, s.under("/final")));
       }},
  };
}

std::vector<Row> hostileRows() {
  std::vector<Row> rows;
  rows.push_back({"AllFourAnswer", [](RowSetup&) {}, yields(fullTable())});
  for (const auto& fault : sourceFaults()) {
    for (int source = 0; source < 4; ++source) {
      rows.push_back({std::string(sourceNames[source]) + fault.name,
                      [fault, source](RowSetup& s) { fault.apply(s, source); },
                      yields(fault.sourceSurvives ? fullTable() : without(sourceCodes[source]))});
    }
  }

  // What a source's JSON gives is read apart (rate_reading_test.cpp); here,
  // only that a wrong type fails the whole fetch.
  rows.push_back({"MonedaOfAWrongTypeFailsTheFetch",
                  [](RowSetup& s) {
                    // moneda is the number 840 instead of a string. Unlike NullBody or
                    // TruncatedJson, which only cost the source its rates, this stops the whole
                    // fetch.
                    s.routes[0] = FixtureRoute::json(officialList(R"({"fuente":"oficial","moneda":840,"promedio":36.5})"));
                  },
                  failsWith<TypeFault>()});

  // Whole-fetch outcomes.
  rows.push_back({"AllFourMissingIsAnEmptySnapshot",
                  [](RowSetup& s) {
                    for (auto& r : s.routes) r = FixtureRoute::json("{}", 404);
                  },
                  yields(RateTable{})});
  rows.push_back({"AllFourTimeOutIsAnEmptySnapshot",
                  [](RowSetup& s) {
                    // The four waits must overlap: one after another, at 4.9 s or more each, they
                    // would take over 19 s and miss the 8 s bound.
                    for (auto& r : s.routes) r.ending = FixtureRoute::Ending::hang;
                  },
                  yields(RateTable{}), 4900ms, 8s});
  rows.push_back({"UntrustedCertificateOnOneSourceFailsAfterAllFourEnd",
                  [](RowSetup& s) {
                    s.net.untrusted.setRoute(s.prefix + "/usdt", FixtureRoute::json(goodBodies[2]));
                    s.routes[2] = redirectTo(s.net.untrusted.baseUrl() + QString::fromUtf8(s.prefix + "/usdt"));
                    // The bad certificate shows up early and the slow official answer holds back
                    // the end. Taking at least 1.5 s shows that the failure is kept until the
                    // other sources are done.
                    s.routes[0].headerDelay = 1500ms;
                  },
                  failsWith<TlsFailure>(), 1500ms});
  rows.push_back({"ExpiredCertificateOnTheOfficialHostFailsTheFetch",
                  [](RowSetup& s) {
                    for (int i : {0, 1}) s.net.expired.setRoute(s.prefix + sourcePaths[i], FixtureRoute::json(goodBodies[i]));
                    s.officialBase = s.net.expired.baseUrl() + QString::fromUtf8(s.prefix);
                  },
                  failsWith<TlsFailure>()});
  rows.push_back({"FirstFailureInTimeWinsNotFirstInSourceOrder",
                  [](RowSetup& s) {
                    s.net.untrusted.setRoute(s.prefix + "/tls", FixtureRoute::json("{}"));
                    s.routes[0] = redirectTo(s.net.untrusted.baseUrl() + QString::fromUtf8(s.prefix + "/tls"));
                    s.routes[0].headerDelay = 1500ms;
                    // Source 3 fails at once and source 0 only after 1.5 s, so the reported URL
                    // must belong to source 3. It ends with the source's own path, though the
                    // failure happens at the redirect target ending in /tls.
                    s.routes[3] = redirectTo(s.net.untrusted.baseUrl() + QString::fromUtf8(s.prefix + "/tls"));
                  },
                  failsWith<TlsFailure>([](const TlsFailure& f) { EXPECT_TRUE(f.url().endsWith(sourcePaths[3])); }),
                  1500ms});
  rows.push_back({"TlsFailureOutranksAWrongMonedaType",
                  [](RowSetup& s) {
                    // Source 0 alone would end in TypeFault. With a certificate failure on source
                    // 1 as well, TlsFailure is the one reported.
                    s.routes[0] = FixtureRoute::json(officialList(R"({"fuente":"oficial","moneda":840})"));
                    s.net.untrusted.setRoute(s.prefix + "/tls", FixtureRoute::json("{}"));
                    s.routes[1] = redirectTo(s.net.untrusted.baseUrl() + QString::fromUtf8(s.prefix + "/tls"));
                  },
                  failsWith<TlsFailure>()});
  return rows;
}

// Rows run in waves, each row with its own client and its own paths on
// shared servers; the rows of a wave run at once, so rows that wait out the
// time-out next to each other cost one time-out. A wave is kept small: a few
// hundred TLS handshakes at once on a small machine can starve sound sources
// past the client's time-out.
TEST(RemoteRatesRepository, HostileSources) {
  // Sixteen faults on four sources make 64 rows, and the eight others bring the table to 72, which
  // is nine waves with 32 sources asked in each.
  constexpr std::size_t kWave = 8;
  Loopback net;
  const auto rows = hostileRows();
  for (std::size_t first = 0; first < rows.size(); first += kWave) {
    const std::size_t last = std::min(rows.size(), first + kWave);
    std::vector<std::shared_ptr<TaskOutcome<RatesSnapshot>>> outcomes;
    std::vector<std::shared_ptr<AppHttpClient>> clients;
    // One start serves the whole wave, so a row's measured time includes setting up the rows
    // before it. Upper bounds need room for that.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = first; r < last; ++r) {
      RowSetup setup{net, "/row" + QByteArray::number(qulonglong(r)), {}, {}, {}};
      for (int i = 0; i < 4; ++i) setup.routes[i] = FixtureRoute::json(goodBodies[i]);
      setup.officialBase = net.trusted.baseUrl() + QString::fromUtf8(setup.prefix);
      setup.p2pBase = setup.officialBase;
      rows[r].arrange(setup);
      // Comes after arrange(), so that the row's edits are in the routes served.
      for (int i = 0; i < 4; ++i) net.trusted.setRoute(setup.prefix + sourcePaths[i], setup.routes[i]);
      clients.push_back(makeClient());
      RemoteRatesRepository repository(clients.back(), setup.officialBase, setup.p2pBase, fixedClock);
      // The repository may go at once: the fetch keeps what it needs.
      outcomes.push_back(watchTask(repository.fetchLatest()));
    }
    // Waiting this way keeps the Qt event loop running. ASSERT ends the test on a time-out, so no
    // unfinished outcome is read below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->done; }); }, 30000));
    for (std::size_t r = first; r < last; ++r) {
      SCOPED_TRACE(rows[r].name);
      // outcomes starts afresh with each wave: row 13 belongs to the wave of rows 8 to 15 and sits
      // at index 5.
      const auto& outcome = *outcomes[r - first];
      rows[r].check(outcome);
      const auto took = outcome.endedAt - start;
      EXPECT_GE(took, rows[r].atLeast);
      EXPECT_LT(took, rows[r].under);
    }
  }
}

TEST(RemoteRatesRepository, SendsTheFourRequestsTogetherToTheFixedPaths) {
  Loopback net;
  for (int i = 0; i < 4; ++i) {
    FixtureRoute route = FixtureRoute::json(goodBodies[i]);
    // Holds each answer back for 300 ms, so the fetch is still open when the fourth request has
    // been counted.
    route.headerDelay = 300ms;
    net.trusted.setRoute(sourcePaths[i], route);
  }
  RemoteRatesRepository repository(makeClient(), net.trusted.baseUrl(), net.trusted.baseUrl(), fixedClock);
  auto out = watchTask(repository.fetchLatest());
  // All four are asked before any answer comes back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return net.trusted.requests().size() == 4; }, 5000));
  EXPECT_FALSE(out->done);
  ASSERT_TRUE(QTest::qWaitFor([&] { return out->done; }, 10000));
  EXPECT_EQ(out->get().rates(), fullTable());
  std::vector<QByteArray> paths;
  for (const auto& request : net.trusted.requests()) paths.push_back(request.path);
  std::sort(paths.begin(), paths.end());
  std::vector<QByteArray> expected(sourcePaths.begin(), sourcePaths.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
}

// Two services on two servers, each holding only its own paths: a source
// sent to the other service finds nothing there. Each rate carries the time
// its source gives, or when its answer came.
TEST(RemoteRatesRepository, EachSourceIsSentToItsOwnServiceAndCarriesItsTime) {
  const auto& certificate = TestCertificates::shared().trusted();
  FixtureServer official(certificate.certificate, certificate.key);
  FixtureServer p2p(certificate.certificate, certificate.key);
  ASSERT_TRUE(official.listen());
  ASSERT_TRUE(p2p.listen());
  official.setRoute(sourcePaths[0], FixtureRoute::json(
      R"([{"fuente":"oficial","moneda":"USD","promedio":36.5,"fechaActualizacion":"2026-12-15T00:00:00-04:00"},)"
      R"({"fuente":"oficial","moneda":"EUR","promedio":39.1,"fechaActualizacion":"2026-12-15T00:00:00-04:00"}])"));
  official.setRoute(sourcePaths[1],
                    FixtureRoute::json(R"({"promedio":41.25,"fechaActualizacion":"2026-12-16T13:04:01.990Z"})"));
  // The time is a string of Unix seconds: 1797350641 is 2026-12-15 16:04:01 UTC.
  p2p.setRoute(sourcePaths[2], FixtureRoute::json(R"({"ask":40,"bid":38,"time":"1797350641"})"));
  p2p.setRoute(sourcePaths[3], FixtureRoute::json(R"({"ask":120000,"bid":119000})"));

  RemoteRatesRepository repository(makeClient(), official.baseUrl(), p2p.baseUrl(), fixedClock);
  auto out = runTask(repository.fetchLatest(), 10s);
  ASSERT_TRUE(out->done);
  // Midnight at UTC-4, written in UTC. The time of an official entry is taken as the day the rate
  // is for, hence valueDate, while the times of sources 1 and 2 are sourceUpdate.
  const Rate::Time valueDate = sys_days{2026y / December / 15} + 4h;
  RateTable expected;
  expected.set("BCV", {36.5, 36.5, 36.5, valueDate, RateTimeKind::valueDate, answeredAt});
  expected.set("EUR", {39.1, 39.1, 39.1, valueDate, RateTimeKind::valueDate, answeredAt});
  expected.set("MON", {41.25, 41.25, 41.25, sys_days{2026y / December / 16} + 13h + 4min + 1s + 990ms,
                       RateTimeKind::sourceUpdate, answeredAt});
  expected.set("USDT", {40, 38, 39, sys_days{2026y / December / 15} + 16h + 4min + 1s, RateTimeKind::sourceUpdate,
                        answeredAt});
  expected.set("ETH", receivedRate(120000, 119000, 119500));
  EXPECT_EQ(out->get().rates(), expected);

  auto pathsOn = [](const FixtureServer& server) {
    std::vector<QByteArray> paths;
    for (const auto& request : server.requests()) paths.push_back(request.path);
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  EXPECT_EQ(pathsOn(official), (std::vector<QByteArray>{sourcePaths[0], sourcePaths[1]}));
  // pathsOn() sorts, and the path of source 3 sorts before that of source 2, hence the swapped
  // order.
  EXPECT_EQ(pathsOn(p2p), (std::vector<QByteArray>{sourcePaths[3], sourcePaths[2]}));
}

TEST(RemoteRatesRepository, AClosedClientGivesAnEmptySnapshot) {
  // Built with the real service hosts: a closed client never reaches them.
  auto client = makeClient();
  // Closed before the fetch starts, so each source counts as missing: the result is an empty
  // snapshot, not a failure.
  client->close();
  RemoteRatesRepository repository(client);
  auto out = runTask(repository.fetchLatest(), 5s);
  ASSERT_TRUE(out->done);
  EXPECT_TRUE(out->get().rates().empty());
}

}  // namespace
}  // namespace orvanta::testing
