/*
 * Runs RemoteHistoryRepository against loopback servers and compares the dated rates it hands
 * back. The fixture owns the servers, one client and a repository whose clock stands still; a test
 * sets its routes first, then usually runs a BackfillPlan through fetch(), which waits for the
 * task and returns its rates. A plan asks for whole lists, for single days of a route, or for
 * both. A route that fails costs its own rates while the fetch itself still succeeds.
 */
#include "data/repositories/remote_history_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "task_failure.h"
#include "loopback.h"

using namespace std::chrono;

namespace orvanta::testing {
namespace {

const Rate::Time answeredAt = sys_days{2026y / December / 17} + 21h;
const RemoteHistoryRepository::Clock fixedClock = [] { return answeredAt; };

const sys_days dec17{2026y / December / 17};
const sys_days dec18{2026y / December / 18};

// The rate expected for one day: all three figures are the same, and the time is 04:00 UTC, which
// is midnight at UTC-4. With dec17 the rate stands at 2026-12-17 04:00.
RecordedRate dated(const char* code, double v, sys_days day) {
  return {code, Rate{v, v, v, Rate::Time{day + 4h}, RateTimeKind::valueDate, answeredAt}};
}


QByteArray entry(const char* fuente, double promedio, const char* fecha) {
  return QByteArray(R"({"fuente":")") + fuente + R"(","compra":null,"venta":null,"promedio":)" +
         QByteArray::number(promedio) + R"(,"fecha":")" + fecha + R"("})";
}

class RemoteHistory : public ::testing::Test {
 protected:
  Loopback net;
  std::shared_ptr<AppHttpClient> client = makeClient(2s);
  // Built from client and net, so it must stay declared below both.
  RemoteHistoryRepository repository{client, net.trusted.baseUrl() + "/h", fixedClock};

  void serveWholeLists() {
    net.trusted.setRoute("/h/v1/historicos/dolares/oficial",
                         FixtureRoute::json("[" + entry("oficial", 780.5, "2026-12-17") + "," +
                                            entry("oficial", 784.66, "2026-12-18") + "]"));
    net.trusted.setRoute("/h/v1/historicos/euros/oficial",
                         FixtureRoute::json("[" + entry("oficial", 850.25, "2026-12-17") + "]"));
    net.trusted.setRoute("/h/v1/historicos/dolares/paralelo",
                         FixtureRoute::json("[" + entry("paralelo", 900, "2026-12-17") + "]"));
  }

  std::vector<RecordedRate> fetch(BackfillPlan plan) {
    auto out = runTask(repository.fetch(std::move(plan)), 15s);
    // EXPECT here, since ASSERT can't be used in a function that returns a value; the early return
    // keeps get() from running on an unfinished task.
    EXPECT_TRUE(out->done);
    if (!out->done) return {};
    return out->get();
  }
};

TEST_F(RemoteHistory, FetchesTheWholeListsOfTheThreeRoutes) {
  serveWholeLists();
  EXPECT_EQ(fetch(BackfillPlan{true, {}}),
            (std::vector<RecordedRate>{dated("BCV", 780.5, dec17), dated("BCV", 784.66, dec18),
                                       dated("EUR", 850.25, dec17), dated("MON", 900, dec17)}));
  EXPECT_EQ(net.trusted.requests().size(), 3);
}

TEST_F(RemoteHistory, GivesOnlyTheDaysTheHistoryKeeps) {
  // 400 days before the answer is the oldest day kept; a week ahead the
  // furthest.
  net.trusted.setRoute("/h/v1/historicos/dolares/oficial",
                       FixtureRoute::json("[" + entry("oficial", 20.1, "2023-01-03") + "," +
                                          entry("oficial", 700, "2025-11-12") + "," +
                                          entry("oficial", 701, "2025-11-13") + "," +
                                          entry("oficial", 780.5, "2026-12-17") + "," +
                                          entry("oficial", 790, "2026-12-30") + "]"));
  // Counted from answeredAt, 400 days back is 2025-11-12 21:00. That day's rate stands at 04:00
  // and falls before it, so 2025-11-13 is the first one kept. Seven days ahead ends on 2026-12-24,
  // which drops the rate of 12-30.
  EXPECT_EQ(runTask(repository.fetchWholeList(HistoryRoute::officialDollar), 15s)->get(),
            (std::vector<RecordedRate>{dated("BCV", 701, sys_days{2025y / November / 13}),
                                       dated("BCV", 780.5, dec17)}));
}

TEST_F(RemoteHistory, AsksForOneDayOfAnOfficialRoute) {
  net.trusted.setRoute("/h/v1/historicos/dolares/oficial/2026/12/18",
                       FixtureRoute::json(entry("oficial", 784.66, "2026-12-18")));
  net.trusted.setRoute("/h/v1/historicos/euros/oficial/2026/12/18", FixtureRoute::json("{}", 404));
  EXPECT_EQ(fetch(BackfillPlan{false, {{HistoryRoute::officialDollar, dec18}, {HistoryRoute::officialEuro, dec18}}}),
            (std::vector<RecordedRate>{dated("BCV", 784.66, dec18)}));
  std::vector<QByteArray> paths;
  for (const auto& request : net.trusted.requests()) paths.push_back(request.path);
  // The two requests may arrive in either order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<QByteArray>{"/h/v1/historicos/dolares/oficial/2026/12/18",
                                            "/h/v1/historicos/euros/oficial/2026/12/18"}));
}

TEST_F(RemoteHistory, ARouteThatFailsGivesNothingAndTheOthersTheirRates) {
  struct Fault {
    const char* name;
    FixtureRoute route;
  };
  FixtureRoute reset;
  reset.ending = FixtureRoute::Ending::reset;
  FixtureRoute hang;
  hang.ending = FixtureRoute::Ending::hang;
  FixtureRoute tooLong;
  // One byte past the limit, the smallest body that is too long.
  tooLong.generatedBodySize = AppHttpClient::bodyLimit + 1;
  for (const Fault& fault : {Fault{"NotFound", FixtureRoute::json("[]", 404)}, Fault{"ServerError", FixtureRoute::json("[]", 503)},
                             Fault{"Reset", reset}, Fault{"NoAnswer", hang}, Fault{"OverTheBodyLimit", tooLong},
                             Fault{"NotJson", FixtureRoute::withContentType("text/html", "<p>Mantenimiento</p>")}}) {
    SCOPED_TRACE(fault.name);
    serveWholeLists();
    net.trusted.setRoute("/h/v1/historicos/dolares/oficial", fault.route);
    EXPECT_EQ(fetch(BackfillPlan{true, {}}),
              (std::vector<RecordedRate>{dated("EUR", 850.25, dec17), dated("MON", 900, dec17)}));
  }
}

TEST_F(RemoteHistory, AnUntrustedServerGivesNothingAndFailsNothing) {
  RemoteHistoryRepository untrusted{client, net.untrusted.baseUrl(), fixedClock};
  // The plan asks for a whole list and a single day, so both kinds of request meet the bad
  // certificate. The result is merely empty, where RemoteRatesRepository would fail the whole
  // fetch with TlsFailure.
  auto out = runTask(untrusted.fetch(BackfillPlan{true, {{HistoryRoute::officialDollar, dec18}}}), 15s);
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->failure);
  EXPECT_TRUE(out->get().empty());
}

}  // namespace
}  // namespace orvanta::testing
