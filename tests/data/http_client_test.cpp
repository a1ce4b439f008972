/*
 * Runs the HTTP client against local servers and checks how an exchange ends: in a response, or in
 * a failure of a certain type. A test sets routes on a server, starts the client's get() through
 * runTask, which waits for the end, or through watchTask, which returns at once so that exchanges
 * can overlap, and then reads the outcome. The outcome has to be done before it means anything;
 * its own get() gives the response or throws the failure. The servers' counts of requests,
 * connections and bytes then show what really went over the wire.
 */
#include "data/sources/http_client.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "task_failure.h"
#include "gzip.h"
#include "loopback.h"

using namespace std::chrono_literals;

namespace orvanta::testing {
namespace {

// The longest a test waits for an outcome, not a time-out of the client. It lies far above the 500
// ms to 5 s that tests here give their clients, so a client that fails to time out shows as an
// outcome that is not done.
constexpr auto bound = 20s;

TEST(AppHttpClient, YieldsTheWholeResponseAndAsksForJsonOnly) {
  Loopback net;
  FixtureRoute route = FixtureRoute::json(R"({"promedio":36.5})");
  route.headers.emplace_back("X-Mixed-Case", "v");
  route.headers.emplace_back("X-Twice", "a");
  route.headers.emplace_back("x-twice", "b");
  net.trusted.setRoute("/rates", route);
  auto client = makeClient();

  // The route is set without a query, so the server has to match on the path alone for this to be
  // a 200.
  auto out = runTask(client->get(net.trusted.baseUrl() + "/rates?x=1"), bound);
  ASSERT_TRUE(out->done);
  const AppHttpResponse& response = out->get();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, R"({"promedio":36.5})");
  EXPECT_EQ(response.text(), R"({"promedio":36.5})");
  EXPECT_EQ(response.headers.at("content-type"), "application/json");
  EXPECT_EQ(response.headers.at("x-mixed-case"), "v");
  // Qt hands over a repeated header already joined, with ", ".
  EXPECT_EQ(response.headers.at("x-twice"), "a, b");
  // The map is searched by exact spelling: callers have to ask in lower case, whatever the server
  // sent.
  EXPECT_FALSE(response.headers.contains("X-Mixed-Case"));

  // A single request also shows that the client neither probes first nor sends again.
  ASSERT_EQ(net.trusted.requests().size(), 1);
  const FixtureRequest& request = net.trusted.requests().front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("Accept"), "application/json");
  // A GET has no body, so a missing length and a length of 0 are equally right.
  EXPECT_EQ(request.header("Content-Length").value_or("0"), "0");
}

// One row of the header test: what the server adds to a plain JSON answer, and what the caller
// must then find.
struct HeaderCase {
  const char* name;
  std::vector<std::pair<QByteArray, QByteArray>> sent;
  // The one header of the response under test, by its lower-case name.
  std::string key;
  // Compared byte for byte, so white space left at either end fails the row while white space
  // inside has to stay.
  std::string value;

  // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
  // failing row would be shown as raw bytes.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class ResponseHeaders : public ::testing::TestWithParam<HeaderCase> {};

// Names lower-cased, values without the white space around them.
TEST_P(ResponseHeaders, AreNamedInLowerCaseWithTheirValuesTrimmed) {
  const auto& c = GetParam();
  Loopback net;
  FixtureRoute route = FixtureRoute::json("[1]");
  // The order is kept, since the values of a repeated name are joined in the order they were sent.
  for (const auto& header : c.sent) route.headers.push_back(header);
  net.trusted.setRoute("/rates", route);
  auto client = makeClient();

  auto out = runTask(client->get(net.trusted.baseUrl() + "/rates"), bound);
  ASSERT_TRUE(out->done);
  // Stops here on a failure, because get() would throw it out of the test body.
  ASSERT_FALSE(out->failure);
  const auto& headers = out->get().headers;
  ASSERT_TRUE(headers.contains(c.key));
  EXPECT_EQ(headers.at(c.key), c.value);
  // Goes over the whole map, not just the row's key, so the headers the server adds by itself,
  // such as the content type, are covered too.
  EXPECT_TRUE(std::all_of(headers.begin(), headers.end(), [](const auto& header) {
    return std::none_of(header.first.begin(), header.first.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  }));
}

// In RepeatedInMixedCase "a " and " b" must give "a, b": trimming just the two ends of the joined
// value would leave white space around the comma. The row names become test names, which may hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Received, ResponseHeaders,
    ::testing::Values(HeaderCase{"MixedCaseName", {{"X-MiXeD-CaSe", "v"}}, "x-mixed-case", "v"},
                      HeaderCase{"UpperCaseName", {{"X-RATE", "36.5"}}, "x-rate", "36.5"},
                      HeaderCase{"TrailingSpaceAndTab", {{"X-Rate", "36.5 \t "}}, "x-rate", "36.5"},
                      HeaderCase{"LeadingSpace", {{"X-Rate", "   36.5"}}, "x-rate", "36.5"},
                      HeaderCase{"InnerSpaceKept", {{"X-Rate", "36 . 5  "}}, "x-rate", "36 . 5"},
                      HeaderCase{"RepeatedInMixedCase", {{"X-Twice", "a "}, {"x-TWICE", " b"}}, "x-twice", "a, b"},
                      HeaderCase{"NonAsciiValueKept", {{"X-Name", "D\xC3\xB3lar"}}, "x-name", "D\xC3\xB3lar"}),
    [](const auto& info) { return std::string(info.param.name); });

// Named, not numbered: the client looks the name up itself first.
TEST(AppHttpClient, ReachesAHostByName) {
  Loopback net;
  net.trusted.setRoute("/rates", FixtureRoute::json("[1]"));
  auto client = makeClient();
  const QString byName = QStringLiteral("https://localhost:%1/rates").arg(net.trusted.port());
  // The second round asks for the same name after the first exchange has ended, so the name has to
  // work again and not just on first use.
  for (int i = 0; i < 2; ++i) {
    auto out = runTask(client->get(byName), bound);
    ASSERT_TRUE(out->done);
    ASSERT_FALSE(out->failure);
    EXPECT_EQ(out->get().body, "[1]");
  }
}

TEST(AppHttpClient, AnyStatusIsAResponseAndNotFollowedRedirectsAreToo) {
  Loopback net;
  net.trusted.setRoute("/missing", FixtureRoute::withContentType("text/html", "<h1>404</h1>", 404));
  net.trusted.setRoute("/broken", FixtureRoute::json("{}", 500));
  FixtureRoute notModified;
  // 304 is in the 3xx range but names no other place to go, so it has to come back as it is. HTTP
  // gives it no body, hence the empty one expected below.
  notModified.status = 304;
  net.trusted.setRoute("/same", notModified);
  auto client = makeClient();
  // get() would throw if the client treated a status as an error; reading the status and body
  // through it therefore checks that 404 and 500 are ordinary responses, left to the caller to
  // judge.
  for (auto [path, status, body] : {std::tuple{"/missing", 404, "<h1>404</h1>"}, std::tuple{"/broken", 500, "{}"},
                                    std::tuple{"/same", 304, ""}}) {
    SCOPED_TRACE(path);
    auto out = runTask(client->get(net.trusted.baseUrl() + path), bound);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->get().statusCode, status);
    EXPECT_EQ(out->get().body, body);
  }
}

TEST(AppHttpClient, FollowsFiveRedirectsButNotSix) {
  Loopback net;
  net.trusted.setRoute("/target", FixtureRoute::json("[1]"));
  const QString target = net.trusted.baseUrl() + "/target";
  // addRedirectChain gives back the path where the chain starts, which is what the client is asked
  // for; the number is how many redirects lie before the target.
  const QByteArray five = addRedirectChain(net.trusted, "/five", 5, target);
  const QByteArray six = addRedirectChain(net.trusted, "/six", 6, target);
  // Redirects to itself, so nothing but the client can end the exchange.
  net.trusted.setRoute("/loop", FixtureRoute::redirectTo(net.trusted.baseUrl() + "/loop", 307));
  auto client = makeClient();

  auto followed = runTask(client->get(net.trusted.baseUrl() + five), bound);
  ASSERT_TRUE(followed->done);
  EXPECT_EQ(followed->get().statusCode, 200);
  EXPECT_EQ(followed->get().body, "[1]");
  EXPECT_EQ(net.trusted.hitsOn("/target"), 1);

  auto tooMany = runTask(client->get(net.trusted.baseUrl() + six), bound);
  ASSERT_TRUE(tooMany->done);
  EXPECT_THROW(tooMany->get(), ClientFailure);
  // Still the one hit of the five-hop chain: the longer chain was given up before its last hop was
  // sent.
  EXPECT_EQ(net.trusted.hitsOn("/target"), 1);

  auto loop = runTask(client->get(net.trusted.baseUrl() + "/loop"), bound);
  ASSERT_TRUE(loop->done);
  EXPECT_THROW(loop->get(), ClientFailure);
}

// Every hop of a redirect goes out once, also while other exchanges keep
// the one HTTP thread busy: a hop whose old request goes out again would
// ask the source twice.
TEST(AppHttpClient, EachHopOfARedirectGoesOutOnceBesideOtherExchanges) {
  Loopback net;
  for (const char* path : {"/a", "/b", "/target"}) net.trusted.setRoute(path, FixtureRoute::json("[1]"));
  net.trusted.setRoute("/moved", FixtureRoute::redirectTo(net.trusted.baseUrl() + "/target"));
  net.untrusted.setRoute("/r", FixtureRoute::json("[1]"));
  // The first hop succeeds on a trusted server and the second fails on its certificate, so a
  // failing exchange runs among the sound ones.
  net.trusted.setRoute("/to-untrusted", FixtureRoute::redirectTo(net.untrusted.baseUrl() + "/r"));
  auto client = makeClient();

  // Repeated because a hop sent twice would depend on timing. Each round asks for four paths once,
  // so every path counted below must end at exactly 20; /target is never asked for directly and
  // gets its 20 through /moved.
  constexpr int rounds = 20;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::shared_ptr<TaskOutcome<AppHttpResponse>>> outs;
    // All four are started before any is awaited, which is what makes them overlap. The order
    // matters below: index 1 is /moved and index 2 is /to-untrusted.
    for (const char* path : {"/a", "/moved", "/to-untrusted", "/b"})
      outs.push_back(watchTask(client->get(net.trusted.baseUrl() + path)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(outs.begin(), outs.end(), [](const auto& o) { return o->done; }); }, int(std::chrono::milliseconds(bound).count())));
    EXPECT_EQ(outs[1]->get().body, "[1]");
    EXPECT_THROW(outs[2]->get(), TlsFailure);
  }
  // Late extra requests would arrive while the loop runs a little longer.
  QTest::qWait(200);
  for (const char* path : {"/a", "/b", "/moved", "/target", "/to-untrusted"})
    EXPECT_EQ(net.trusted.hitsOn(path), rounds) << path;
}

// The body is read as it arrives; a followed redirect's own body, in any
// coding, is no part of it.
TEST(AppHttpClient, ARedirectsOwnBodyIsNotPartOfTheResponse) {
  Loopback net;
  net.trusted.setRoute("/target", FixtureRoute::json("[1]"));
  FixtureRoute moved = FixtureRoute::redirectTo(net.trusted.baseUrl() + "/target");
  moved.headers.emplace_back("Content-Type", "text/html");
  // The redirect is labelled gzip and the target is not. If the label outlived the hop, the plain
  // "[1]" would be decoded as gzip and fail; if the body did, "[1]" would have other bytes before
  // it.
  moved.headers.emplace_back("Content-Encoding", "gzip");
  moved.body = gzipped("<p>Moved</p>");
  net.trusted.setRoute("/moved", moved);
  auto client = makeClient();
  auto out = runTask(client->get(net.trusted.baseUrl() + "/moved"), bound);
  ASSERT_TRUE(out->done);
  ASSERT_FALSE(out->failure);
  EXPECT_EQ(out->get().body, "[1]");
}

// How one exchange can fail, and the failure it must end in.
struct FailureCase {
  const char* name;
  // Sets up the exchange and gives its URL.
  std::function<QString(Loopback&)> arrange;
  // Gets the outcome's exception, which is null when the exchange gave a response, so a check has
  // to cope with null.
  std::function<void(const std::exception_ptr&)> check;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Builds the check for a row that must end in Failure. The ASSERT leaves the lambda when there is
// no exception, which has to come first: rethrowing a null exception_ptr is undefined.
// EXPECT_THROW also accepts a type derived from Failure, so a row naming a base class would pass
// for each of its kinds.
template <class Failure>
std::function<void(const std::exception_ptr&)> failsWith() {
  return [](const std::exception_ptr& failure) {
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), Failure);
  };
}

// Puts the route at a fixed path on the trusted server and gives the full URL. A second call on
// the same Loopback would use the same path, so a row calls it once.
QString withRoute(Loopback& net, FixtureRoute route) {
  net.trusted.setRoute("/r", std::move(route));
  return net.trusted.baseUrl() + "/r";
}

FixtureRoute ending(FixtureRoute::Ending how) {
  // The padding makes the body long enough to have a middle, for the endings that break off there.
  FixtureRoute route = FixtureRoute::json(R"({"promedio":36.5,"padding":"................................"})");
  route.ending = how;
  return route;
}

// Holds nothing of its own; it gives the rows below a suite to be attached to.
class ExchangeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExchangeFailure, EndsInItsKind) {
  Loopback net;
  const QString url = GetParam().arrange(net);
  // Short enough that SlowHeaders, whose headers take 2 s, and NoAnswer, which never answers, end
  // by the time-out, and long enough for the other rows to meet their own fault first on loopback.
  auto client = makeClient(600ms);
  auto out = runTask(client->get(url), bound);
  ASSERT_TRUE(out->done);
  GetParam().check(out->failure);
  // The row's check has already reported a missing failure; this guard keeps null away from
  // rethrow_exception.
  if (out->failure) {
    // Every kind names the request it came from.
    try {
      std::rethrow_exception(out->failure);
    } catch (const HttpFailure& f) {
      // Compared with the URL the caller asked for. In RedirectToAnUntrustedHost the fault lies at
      // the second host, yet the failure has to name the first.
      EXPECT_EQ(f.url(), url);
    } catch (const NetworkServiceFailure& f) {
      EXPECT_EQ(f.url(), url);
    } catch (...) {
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeFailure,
    ::testing::Values(
        FailureCase{"Refused", [](Loopback& net) { return net.refusedBaseUrl + "/r"; }, failsWith<ClientFailure>()},
        FailureCase{"ResetBeforeAnswering", [](Loopback& net) { return withRoute(net, ending(FixtureRoute::Ending::reset)); },
                    failsWith<ClientFailure>()},
        FailureCase{"ClosedMidBody",
                    [](Loopback& net) { return withRoute(net, ending(FixtureRoute::Ending::closeMidBody)); },
                    failsWith<ClientFailure>()},
        FailureCase{"ResetMidBody",
                    [](Loopback& net) { return withRoute(net, ending(FixtureRoute::Ending::resetMidBody)); },
                    failsWith<ClientFailure>()},
        FailureCase{"NoAnswer", [](Loopback& net) { return withRoute(net, ending(FixtureRoute::Ending::hang)); },
                    failsWith<TimeoutFailure>()},
        FailureCase{"SlowHeaders",
                    [](Loopback& net) {
                      FixtureRoute route = FixtureRoute::json("{}");
                      // More than three times the 600 ms the client is given.
                      route.headerDelay = 2s;
                      return withRoute(net, route);
                    },
                    failsWith<TimeoutFailure>()},
        FailureCase{"UntrustedCertificate",
                    [](Loopback& net) {
                      net.untrusted.setRoute("/r", FixtureRoute::json("{}"));
                      return net.untrusted.baseUrl() + "/r";
                    },
                    failsWith<TlsFailure>()},
        FailureCase{"ExpiredCertificate",
                    [](Loopback& net) {
                      net.expired.setRoute("/r", FixtureRoute::json("{}"));
                      return net.expired.baseUrl() + "/r";
                    },
                    failsWith<TlsFailure>()},
        FailureCase{"RedirectToAnUntrustedHost",
                    [](Loopback& net) {
                      // The route exists, so a client that accepted the certificate would get a
                      // 200 and the row would fail.
                      net.untrusted.setRoute("/r", FixtureRoute::json("{}"));
                      return withRoute(net, FixtureRoute::redirectTo(net.untrusted.baseUrl() + "/r"));
                    },
                    failsWith<TlsFailure>()},
        FailureCase{"RedirectToPlainHttp",
                    [](Loopback& net) {
                      // Works on a copy, because replace() changes the string it is called on and
                      // the base URL belongs to the Loopback.
                      return withRoute(net, FixtureRoute::redirectTo(
                                                QString(net.refusedBaseUrl).replace("https:", "http:") + "/r"));
                    },
                    failsWith<ClientFailure>()}),
    [](const auto& info) { return std::string(info.param.name); });

const QByteArray ratesJson = R"([{"fuente":"oficial","moneda":"USD","promedio":36.5},{"fuente":"oficial","moneda":"EUR","promedio":39.1}])";

// Labels the body and does not compress it: callers pass bytes that are already gzipped, or plain
// text when the label is meant to be wrong.
FixtureRoute encoded(const QByteArray& coding, QByteArray body) {
  FixtureRoute route = FixtureRoute::json(std::move(body));
  route.headers.emplace_back("Content-Encoding", coding);
  return route;
}

TEST(AppHttpClient, AGzipBodyArrivesDecoded) {
  Loopback net;
  net.trusted.setRoute("/gz", encoded("gzip", gzipped(ratesJson)));
  auto client = makeClient();
  auto out = runTask(client->get(net.trusted.baseUrl() + "/gz"), bound);
  ASSERT_TRUE(out->done);
  ASSERT_FALSE(out->failure);
  EXPECT_EQ(out->get().statusCode, 200);
  // Compared with the text before compression, so the caller never has to look at the coding.
  EXPECT_EQ(out->get().body, ratesJson);
}

// A body whose content coding does not decode is no response, whatever
// part of it came out before the fault.
TEST(AppHttpClient, ABodyWhoseContentCodingFailsIsAFormatFailure) {
  const QByteArray good = gzipped(ratesJson);
  QByteArray corrupt = good;
  // Flips bits in bytes 12, 17, 22 and so on, and stops 12 short of the end. That spares the fixed
  // 10-byte gzip header and the 8-byte trailer, so the body still starts like gzip and the fault
  // sits in the compressed data.
  for (qsizetype i = 12; i < corrupt.size() - 12; i += 5) corrupt[i] = char(corrupt[i] ^ 0x5A);
  QByteArray badChecksum = good;
  // The trailer is a 4-byte checksum followed by a 4-byte length, so the sixth byte from the end
  // lies in the checksum. One flipped bit leaves the data itself decodable, and the checksum alone
  // can give it away.
  badChecksum[badChecksum.size() - 6] = char(badChecksum[badChecksum.size() - 6] ^ 0x01);
  // chopped(8) takes off exactly the trailer: all of the data would come out, and still the body
  // must be refused. In GzipWithTrailingBytes the stream is whole and the two bytes after it are
  // the fault.
  const std::vector<std::pair<const char*, FixtureRoute>> rows{
      {"TruncatedGzip", encoded("gzip", good.left(good.size() / 2))},
      {"GzipWithoutItsTrailer", encoded("gzip", good.chopped(8))},
      {"CorruptGzip", encoded("gzip", corrupt)},
      {"GzipWithAWrongChecksum", encoded("gzip", badChecksum)},
      {"PlainTextLabelledGzip", encoded("gzip", ratesJson)},
      {"GzipWithTrailingBytes", encoded("gzip", good + "[]")},
  };
  Loopback net;
  auto client = makeClient();
  for (const auto& [name, route] : rows) {
    SCOPED_TRACE(name);
    net.trusted.setRoute("/" + QByteArray(name), route);
    auto out = runTask(client->get(net.trusted.baseUrl() + "/" + name), bound);
    ASSERT_TRUE(out->done);
    // EXPECT_THROW would say just that nothing was thrown; this adds how much was let through.
    if (!out->failure) ADD_FAILURE() << "a response of " << out->get().body.size() << " bytes";
    EXPECT_THROW(out->get(), FormatFailure);
  }
}

// A route whose body the server makes up itself to the given size, so a test need not hold it in
// memory. closeDelimited has the closing connection mark the end in place of a stated length, so
// the client cannot know the size beforehand.
FixtureRoute generated(qint64 size, bool closeDelimited = false) {
  FixtureRoute route = FixtureRoute::json({});
  route.generatedBodySize = size;
  route.closeDelimited = closeDelimited;
  return route;
}

TEST(AppHttpClient, ABodyOfTheLimitArrivesWhole) {
  Loopback net;
  // The limit is inclusive: a body of exactly this size is accepted, and OneByteOver in the next
  // test is the first size refused.
  net.trusted.setRoute("/full", generated(AppHttpClient::bodyLimit));
  auto client = makeClient();
  auto out = runTask(client->get(net.trusted.baseUrl() + "/full"), bound);
  ASSERT_TRUE(out->done);
  ASSERT_FALSE(out->failure);
  EXPECT_EQ(out->get().body.size(), AppHttpClient::bodyLimit);
}

// A source that sends without end fails as a FormatFailure once it is past
// the limit, and the exchange ends there rather than at the last byte.
TEST(AppHttpClient, ABodyPastTheLimitIsAFormatFailureAndReadingStops) {
  constexpr qint64 hundredMegabytes = 100LL * 1024 * 1024;
  // Each row rules out a shortcut. Trusting the stated length would miss the body that runs until
  // close, and counting received bytes would miss the gzip one: 4 MiB of spaces shrink to a few
  // kilobytes, so the decoded bytes have to be counted.
  const std::vector<std::pair<const char*, FixtureRoute>> rows{
      {"OneByteOver", generated(AppHttpClient::bodyLimit + 1)},
      {"HundredMegabytesWithTheirLength", generated(hundredMegabytes)},
      {"HundredMegabytesUntilClose", generated(hundredMegabytes, true)},
      {"GzipThatInflatesPastTheLimit", encoded("gzip", gzipped(QByteArray(4 * 1024 * 1024, ' ')))},
  };
  for (const auto& [name, route] : rows) {
    SCOPED_TRACE(name);
    // A new server for each row, so that its count of generated bytes starts from zero.
    Loopback net;
    net.trusted.setRoute("/big", route);
    auto client = makeClient();
    auto out = runTask(client->get(net.trusted.baseUrl() + "/big"), bound);
    ASSERT_TRUE(out->done);
    EXPECT_THROW(out->get(), FormatFailure);
    // What the socket buffers hold beyond what was read, and no more.
    EXPECT_LT(net.trusted.generatedBytesSent(), 16 * 1024 * 1024);
  }
}

TEST(AppHttpClient, TimeOutCoversTheBodyEvenAfterTheStatusArrived) {
  Loopback net;
  FixtureRoute route = FixtureRoute::json(R"({"promedio":36.5})");
  // The status and headers come at once and the body 3 s later, far past the client's 500 ms. A
  // time-out that ended with the headers would let this exchange succeed.
  route.bodyDelay = 3s;
  net.trusted.setRoute("/slow-body", route);
  auto client = makeClient(500ms);

  // Read before the request starts, so the measured time cannot come out shorter than the client's
  // own wait.
  const auto start = std::chrono::steady_clock::now();
  auto out = runTask(client->get(net.trusted.baseUrl() + "/slow-body"), bound);
  ASSERT_TRUE(out->done);
  EXPECT_THROW(out->get(), TimeoutFailure);
  // Uses the moment the outcome recorded, not the moment runTask returned, which may be later.
  const auto took = out->endedAt - start;
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 3s) << "ended by the body, not by the time-out";
}

TEST(AppHttpClient, TimeOutIsNotRestartedByABodyThatKeepsTrickling) {
  Loopback net;
  FixtureRoute route = FixtureRoute::json(R"({"promedio":36.5,"fuente":"oficial"})");
  route.trickle = 100ms;  // about 3.5 s in all, never 100 ms without a byte
  net.trusted.setRoute("/trickle", route);
  // Five times the gap between bytes. A time-out restarted by every byte would never run out, and
  // the whole body would arrive after about 3.5 s as a success.
  auto client = makeClient(500ms);

  const auto start = std::chrono::steady_clock::now();
  auto out = runTask(client->get(net.trusted.baseUrl() + "/trickle"), bound);
  ASSERT_TRUE(out->done);
  EXPECT_THROW(out->get(), TimeoutFailure);
  EXPECT_LT(out->endedAt - start, 3s);
}

TEST(AppHttpClient, CloseAbortsWhatIsInFlightAndRefusesLaterRequestsWithoutTraffic) {
  Loopback net;
  net.trusted.setRoute("/hang", ending(FixtureRoute::Ending::hang));
  auto client = makeClient();
  auto inFlight = watchTask(client->get(net.trusted.baseUrl() + "/hang"));
  // Waits until the server has the request; closing sooner might meet an exchange that had not
  // gone out yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return net.trusted.hitsOn("/hang") == 1; }, int(std::chrono::milliseconds(bound).count())));

  client->close();
  // One second instead of the usual bound: the route never answers, so the end has to come from
  // close(), and promptly.
  ASSERT_TRUE(QTest::qWaitFor([&] { return inFlight->done; }, 1000));
  EXPECT_THROW(inFlight->get(), ClientFailure);

  // Taken after the abort and before the refused requests, so that any connection they open would
  // show as a difference at the end.
  const int connections = net.trusted.connectionsAccepted();
  auto later = runTask(client->get(net.trusted.baseUrl() + "/hang"), bound);
  ASSERT_TRUE(later->done);
  EXPECT_THROW(later->get(), ClientFailure);
  // Closing again is allowed and does not reopen the client: the request after it is refused like
  // the one before.
  client->close();
  auto afterSecondClose = runTask(client->get(net.trusted.baseUrl() + "/hang"), bound);
  EXPECT_THROW(afterSecondClose->get(), ClientFailure);
  // Give any stray traffic the chance to show.
  QTest::qWait(200);
  // The one request is the aborted one; the two later ones never reached the server.
  EXPECT_EQ(net.trusted.requests().size(), 1);
  EXPECT_EQ(net.trusted.connectionsAccepted(), connections);
}

TEST(AppHttpClient, ReusesTheConnectionForLaterRequests) {
  Loopback net;
  net.trusted.setRoute("/a", FixtureRoute::json("1"));
  auto client = makeClient();
  // One after the other, since a connection is free for reuse once its exchange has ended;
  // overlapping requests could open more.
  for (int i = 0; i < 3; ++i) {
    auto out = runTask(client->get(net.trusted.baseUrl() + "/a"), bound);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->get().statusCode, 200);
  }
  EXPECT_EQ(net.trusted.connectionsAccepted(), 1);
}

// Qt would keep it for two minutes, and wake then to close it.
TEST(AppHttpClient, ClosesAConnectionLeftIdle) {
  Loopback net;
  net.trusted.setRoute("/a", FixtureRoute::json("1"));
  auto client = makeClient();
  ASSERT_EQ(runTask(client->get(net.trusted.baseUrl() + "/a"), bound)->get().statusCode, 200);
  // Waits by the client's own constant plus 1.5 s for the close to happen, so a larger constant
  // also makes this test slower.
  QTest::qWait(int(std::chrono::milliseconds(std::chrono::seconds(AppHttpClient::idleConnectionSeconds) + 1500ms).count()));
  // The first connection is gone; the second request opens its own.
  ASSERT_EQ(runTask(client->get(net.trusted.baseUrl() + "/a"), bound)->get().statusCode, 200);
  EXPECT_EQ(net.trusted.connectionsAccepted(), 2);
}

// One HTTP thread, one TLS set-up per host and one connection cache for
// the whole program, however many exchanges overlap.
TEST(AppHttpClient, OverlappingExchangesAllGoThroughTheGivenManager) {
  Loopback net;
  FixtureRoute slow = FixtureRoute::json("[1]");
  // Keeps the first answer back long enough for all three requests to be under way together.
  slow.headerDelay = 300ms;
  net.trusted.setRoute("/slow", slow);
  auto manager = std::make_unique<QNetworkAccessManager>();
  // Declared before the client, so it outlives the client and the manager inside it, whose signal
  // writes to it by reference.
  int finished = 0;
  // Connected before the manager is moved into the client. The connection belongs to the object
  // and not to the unique_ptr, so it still counts afterwards.
  QObject::connect(manager.get(), &QNetworkAccessManager::finished, [&finished] { ++finished; });
  auto client = std::make_shared<AppHttpClient>(std::move(manager), 5s);
  std::vector<std::shared_ptr<TaskOutcome<AppHttpResponse>>> outs;
  for (int i = 0; i < 3; ++i) outs.push_back(watchTask(client->get(net.trusted.baseUrl() + "/slow")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(outs.begin(), outs.end(), [](const auto& o) { return o->done; }); }, int(std::chrono::milliseconds(bound).count())));
  for (const auto& out : outs) EXPECT_EQ(out->get().statusCode, 200);
  // The manager signals once for each reply it finishes: fewer than 3 would mean that an exchange
  // went another way, more that one was sent again.
  EXPECT_EQ(finished, 3);
}

// Qt keeps a request to a host queued until a connection is free for it,
// and when one connection to that host breaks it fails every request still
// queued along with its own: a source sharing its host with a broken one
// must not be lost with it.
struct Break {
  const char* name;
  FixtureRoute::Ending how;

  friend void PrintTo(const Break& b, std::ostream* os) { *os << b.name; }
};

class SiblingOfABrokenExchange : public ::testing::TestWithParam<Break> {};

TEST_P(SiblingOfABrokenExchange, OnTheSameHostStillArrives) {
  Loopback net;
  // The server breaks the connection in the middle of this body, while the sibling is still
  // waiting for a connection.
  FixtureRoute broken = ending(GetParam().how);
  // Room for the sibling to be queued before the break.
  broken.headerDelay = 1s;
  net.trusted.setRoute("/broken", broken);
  net.trusted.setRoute("/sound", FixtureRoute::json("[1]"));
  auto client = makeClient();

  auto brokenOut = watchTask(client->get(net.trusted.baseUrl() + "/broken"));
  // The broken exchange must hold its connection before accepting is paused, or it would be stuck
  // itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return net.trusted.hitsOn("/broken") == 1; }, int(std::chrono::milliseconds(bound).count())));
  // The sibling cannot get a connection of its own before the break.
  net.trusted.pauseAccepting();
  auto soundOut = watchTask(client->get(net.trusted.baseUrl() + "/sound"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return brokenOut->done; }, int(std::chrono::milliseconds(bound).count())));
  EXPECT_THROW(brokenOut->get(), ClientFailure);
  // Done would be set by a failure as well, so this shows that the break did not reach the
  // sibling; it is still waiting, as no connection has been accepted for it.
  EXPECT_FALSE(soundOut->done) << "the sibling ended with the broken exchange";

  // From here a new connection can be accepted, and the sibling has to finish without the caller
  // asking again.
  net.trusted.resumeAccepting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return soundOut->done; }, int(std::chrono::milliseconds(bound).count())));
  ASSERT_FALSE(soundOut->failure) << "the sibling failed";
  EXPECT_EQ(soundOut->get().statusCode, 200);
  EXPECT_EQ(soundOut->get().body, "[1]");
  // A single hit shows that whatever the client did to get past the break, the server saw the
  // request once.
  EXPECT_EQ(net.trusted.hitsOn("/sound"), 1);
  // What reached the server is never sent again.
  EXPECT_EQ(net.trusted.hitsOn("/broken"), 1);
}

// Both rows break after part of the body has been sent, once by a reset and once by a close.
INSTANTIATE_TEST_SUITE_P(AppHttpClient, SiblingOfABrokenExchange,
                         ::testing::Values(Break{"ResetMidBody", FixtureRoute::Ending::resetMidBody},
                                           Break{"ClosedMidBody", FixtureRoute::Ending::closeMidBody}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::testing
