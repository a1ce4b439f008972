#include "data/repositories/remote_history_repository.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "data/repositories/rate_reading.h"
#include "data/settings.h"
#include "data/sources/http_client.h"

namespace orvanta {

namespace {

// The rates of one route's answer, read when it ended; none when the
// exchange failed or the status is not 2xx.
QCoro::Task<std::vector<RecordedRate>> getRates(std::shared_ptr<AppHttpClient> client, QString url,
                                                HistoryRoute route, RemoteHistoryRepository::Clock clock) {
  std::optional<QByteArray> body;
  try {
    const AppHttpResponse response = co_await client->get(url);
    if (response.statusCode >= 200 && response.statusCode <= 299) body = response.utf8Text();
  } catch (const HttpFailure&) {
  } catch (const NetworkServiceFailure&) {
    // A TLS fault fails the day's rates, which retry; the history waits
    // for its next turn.
  }
  std::vector<RecordedRate> rates;
  if (!body) co_return rates;
  const HistoryRouteInfo& info = routeInfo(route);
  const Rate::Time answeredAt = clock();
  const std::vector<Rate> read =
      readRateHistory(std::string_view(body->constData(), std::size_t(body->size())), info.fuente, answeredAt);
  body.reset();
  // A whole list goes back to 2023, and the history keeps 400 days of it:
  // the rest is let go here rather than carried to the history's thread.
  for (const Rate& rate : read) {
    RecordedRate entry{std::string(info.code), rate};
    if (isKeepable(entry, answeredAt)) rates.push_back(std::move(entry));
  }
  co_return rates;
}

QString dayPath(std::chrono::sys_days day) {
  const std::chrono::year_month_day date{day};
  char text[16];
  std::snprintf(text, sizeof text, "/%04d/%02u/%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return QString::fromLatin1(text);
}

QString pathOf(HistoryRoute route) {
  const std::string_view path = routeInfo(route).path;
  return QString::fromLatin1(path.data(), qsizetype(path.size()));
}

}  // namespace

RemoteHistoryRepository::RemoteHistoryRepository(std::shared_ptr<AppHttpClient> client)
    : RemoteHistoryRepository(std::move(client), QString::fromUtf8(settings::officialRatesBaseUrl)) {}

RemoteHistoryRepository::RemoteHistoryRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl,
                                                 Clock clock)
    : _client(std::move(client)), _baseUrl(std::move(officialRatesBaseUrl)), _clock(std::move(clock)) {}

QCoro::Task<std::vector<RecordedRate>> RemoteHistoryRepository::fetchPath(HistoryRoute route, QString path) {
  return getRates(_client, _baseUrl + path, route, _clock);
}

QCoro::Task<std::vector<RecordedRate>> RemoteHistoryRepository::fetchWholeList(HistoryRoute route) {
  return fetchPath(route, pathOf(route));
}

QCoro::Task<std::vector<RecordedRate>> RemoteHistoryRepository::fetchDay(HistoryRoute route,
                                                                         std::chrono::sys_days day) {
  return fetchPath(route, pathOf(route) + dayPath(day));
}

QCoro::Task<std::vector<RecordedRate>> RemoteHistoryRepository::fetch(BackfillPlan plan) {
  // Nothing of `this` is used after the first co_await: what the requests
  // need is copied first. The day looks, small, are all in flight at once;
  // the whole lists, some 80 kB each, go one after another, so that only
  // one is in memory at a time, however the answers come.
  const std::shared_ptr<AppHttpClient> client = _client;
  const QString baseUrl = _baseUrl;
  const Clock clock = _clock;
  std::vector<QCoro::Task<std::vector<RecordedRate>>> days;
  for (const DayLook& look : plan.days) {
    if (routeInfo(look.route).hasDays) days.push_back(fetchDay(look.route, look.day));
  }
  std::vector<RecordedRate> rates;
  const auto keep = [&rates](std::vector<RecordedRate> got) {
    rates.insert(rates.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
  };
  if (plan.wholeLists) {
    for (const HistoryRoute route : historyRoutes) keep(co_await getRates(client, baseUrl + pathOf(route), route, clock));
  }
  for (auto& day : days) keep(co_await day);
  co_return rates;
}

}  // namespace orvanta
