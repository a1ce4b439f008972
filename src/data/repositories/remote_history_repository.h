#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "data/history/backfill_schedule.h"
#include "data/history/history_database.h"

namespace orvanta {

class AppHttpClient;

// The official and parallel rates' history from the rate service's history
// routes (backfill_schedule.h names them), read by readRateHistory. A
// route that fails, times out, answers another status or a body longer
// than the client takes (AppHttpClient::bodyLimit, ten times a whole list
// since 2023) gives no rates: the history is filled in again later, and
// nothing of it is worth a retry. Each rate's `receivedAt` is when its
// answer ended, by the repository's clock; only the rates the history
// keeps at that moment (isKeepable) are given.
class RemoteHistoryRepository {
 public:
  // The wall clock by default; tests put their own.
  using Clock = std::function<Rate::Time()>;

  // The client is used, not owned.
  explicit RemoteHistoryRepository(std::shared_ptr<AppHttpClient> client);
  // The base URL is a scheme and a host (and, for tests, a port and a path
  // prefix).
  RemoteHistoryRepository(std::shared_ptr<AppHttpClient> client, QString officialRatesBaseUrl,
                          Clock clock = &Rate::Clock::now);

  // Every business day a route holds.
  QCoro::Task<std::vector<RecordedRate>> fetchWholeList(HistoryRoute route);
  // One day of an official route ("/YYYY/MM/DD").
  QCoro::Task<std::vector<RecordedRate>> fetchDay(HistoryRoute route, std::chrono::sys_days day);
  // What `plan` names: the day looks in flight together, the whole lists
  // one after another; the rates of the whole lists first, then the days',
  // each in the order of the plan's routes.
  QCoro::Task<std::vector<RecordedRate>> fetch(BackfillPlan plan);

 private:
  QCoro::Task<std::vector<RecordedRate>> fetchPath(HistoryRoute route, QString path);

  std::shared_ptr<AppHttpClient> _client;
  QString _baseUrl;
  Clock _clock;
};

}  // namespace orvanta
