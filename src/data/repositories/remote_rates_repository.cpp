#include "data/repositories/remote_rates_repository.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "data/repositories/rate_reading.h"
#include "data/settings.h"
#include "data/sources/http_client.h"

namespace orvanta {

namespace {

// The four sources, in the order they are requested and read.
struct Source {
  const char* path;
  bool onP2pService;
  RateTable (*read)(std::string_view body, Rate::Time receivedAt);
};

constexpr std::array<Source, 4> sources{{
    {"/v1/cotizaciones", false, readOfficialRates},
    {"/v1/dolares/paralelo", false, readParaleloRate},
    {"/api/binancep2p/USDT/VES/1", true,
     [](std::string_view body, Rate::Time receivedAt) { return readP2pRate(body, "USDT", receivedAt); }},
    {"/api/binancep2p/ETH/VES/1", true,
     [](std::string_view body, Rate::Time receivedAt) { return readP2pRate(body, "ETH", receivedAt); }},
}};

// How one request ended: the body as UTF-8, nothing (a failure the
// repository absorbs), or a failure that fails the fetch.
struct Outcome {
  std::optional<QByteArray> body;
  std::exception_ptr failure;
  // Order in which the request ended among the fetch's four, from 1.
  int endedAs = 0;
  // When it ended, by the repository's clock.
  Rate::Time receivedAt;
};

// The body of a 2xx answer as UTF-8 text; nothing on ClientFailure,
// TimeoutFailure, FormatFailure or another status. Other failures pass
// through unchanged.
QCoro::Task<std::optional<QByteArray>> safeGet(std::shared_ptr<AppHttpClient> client, QString url) {
  try {
    const AppHttpResponse response = co_await client->get(url);
    if (response.statusCode < 200 || response.statusCode > 299) co_return std::nullopt;
    co_return response.utf8Text();
  } catch (const HttpFailure&) {
    co_return std::nullopt;
  }
}

QCoro::Task<Outcome> settle(QCoro::Task<std::optional<QByteArray>> request, std::shared_ptr<int> endings,
                            RemoteRatesRepository::Clock clock) {
  Outcome outcome;
  try {
    outcome.body = co_await request;
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  outcome.endedAs = ++*endings;
  outcome.receivedAt = clock();
  co_return outcome;
}

}  // namespace

RemoteRatesRepository::RemoteRatesRepository(std::shared_ptr<AppHttpClient> client)
    : RemoteRatesRepository(std::move(client), QString::fromUtf8(settings::officialRatesBaseUrl),
                            QString::fromUtf8(settings::p2pBaseUrl)) {}

RemoteRatesRepository::RemoteRatesRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl,
                                             QString p2pBaseUrl, Clock clock)
    : _client(std::move(client)),
      _officialRatesBaseUrl(std::move(officialRatesBaseUrl)),
      _p2pBaseUrl(std::move(p2pBaseUrl)),
      _clock(std::move(clock)) {}

QCoro::Task<RatesSnapshot> RemoteRatesRepository::fetchLatest() {
  // Tasks start at once: the four requests are all in flight before the
  // first co_await below. Nothing of `this` is used after that point.
  auto endings = std::make_shared<int>(0);
  std::vector<QCoro::Task<Outcome>> requests;
  requests.reserve(sources.size());
  for (const Source& source : sources) {
    const QString& base = source.onP2pService ? _p2pBaseUrl : _officialRatesBaseUrl;
    requests.push_back(settle(safeGet(_client, base + QLatin1String(source.path)), endings, _clock));
  }

  std::array<Outcome, sources.size()> outcomes;
  for (std::size_t i = 0; i < sources.size(); ++i) outcomes[i] = co_await requests[i];

  const Outcome* firstFailure = nullptr;
  for (const auto& outcome : outcomes) {
    if (outcome.failure && (!firstFailure || outcome.endedAs < firstFailure->endedAs)) firstFailure = &outcome;
  }
  if (firstFailure) std::rethrow_exception(firstFailure->failure);

  RateTable rates;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!outcomes[i].body) continue;
    const QByteArray& body = *outcomes[i].body;
    const RateTable read =
        sources[i].read(std::string_view(body.constData(), std::size_t(body.size())), outcomes[i].receivedAt);
    for (const auto& [code, rate] : read.entries()) rates.set(code, rate);
  }
  co_return RatesSnapshot(std::move(rates));
}

}  // namespace orvanta
