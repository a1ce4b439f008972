/*
 * Runs all work on the rate history on one background thread and hands each answer back as a
 * QFuture. The public calls pack their arguments into a closure; ask() pairs it with a promise,
 * and post() queues it to an object living on that thread, whose event loop runs the jobs in the
 * order they were posted. The first job makes the database, the later ones use it and the last
 * destroys it, so it needs no lock. Destruction blocks until the queue has been worked through.
 */
#include "data/history/rates_history.h"

#include <QDir>
#include <QObject>
#include <QPromise>
#include <QThread>

#include "domain/entities/currency.h"

namespace orvanta {

// The thread and its database, which only that thread touches.
class RatesHistory::Worker {
 public:
  Worker(QString path, HistoryDatabase::Options options) {
    _thread.setObjectName(QStringLiteral("orvanta-history"));
    _context.moveToThread(&_thread);
    _thread.start(QThread::LowPriority);
    // Queued before the constructor returns, so a job posted by ask() finds _database set. It is
    // built inside the job because the database must be made, used and destroyed on one and the
    // same thread.
    post([this, path = std::move(path), options] {
      _database = std::make_unique<HistoryDatabase>(path, options);
      _database->open();
    });
  }

  ~Worker() {
    // Posted last, so it runs after everything asked for before.
    post([this] {
      _database.reset();
      QThread::currentThread()->quit();
    });
    // The jobs use this object's members, and destroying a QThread that still runs ends the
    // program, so the destructor has to block until the event loop has ended.
    _thread.wait();
  }

  template <class F>
  void post(F job) {
    QMetaObject::invokeMethod(&_context, std::move(job), Qt::QueuedConnection);
  }

  // Runs `job` on the thread with the database; its result completes the
  // future.
  template <class T, class F>
  QFuture<T> ask(F job) {
    // Shared with the queued job, so the promise is still there when the job runs, after this call
    // has returned.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    post([this, promise, job = std::move(job)] {
      promise->addResult(job(*_database));
      promise->finish();
    });
    return future;
  }

 private:
  QThread _thread;
  QObject _context;
  std::unique_ptr<HistoryDatabase> _database;
};

QString RatesHistory::defaultPath() {
  // Named here rather than through QStandardPaths: its data location
  // carries the application's name, which is not this folder's.
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/orvanta/history.sqlite");
}

RatesHistory::RatesHistory(QString path, HistoryDatabase::Options options)
    : _path(path), _worker(std::make_unique<Worker>(std::move(path), options)) {}

RatesHistory::~RatesHistory() = default;

QFuture<bool> RatesHistory::record(std::vector<RecordedRate> rates, Rate::Time now) {
  return _worker->ask<bool>(
      [rates = std::move(rates), now](HistoryDatabase& database) { return database.record(rates, now); });
}

QFuture<bool> RatesHistory::record(const RateTable& rates, Rate::Time now) {
  std::vector<RecordedRate> entries;
  entries.reserve(rates.size());
  for (const auto& [code, rate] : rates.entries()) entries.push_back({code, rate});
  return record(std::move(entries), now);
}

QFuture<HistoryLookup> RatesHistory::lookUp(RateTable rates, Rate::Time now) {
  return _worker->ask<HistoryLookup>([rates = std::move(rates), now](HistoryDatabase& database) {
    HistoryLookup lookup;
    const auto today = caracasDayOf(now);
    for (const auto& [code, rate] : rates.entries()) {
      if (code == bolivarCode || !currencyCatalogue.contains(code)) continue;
      if (const auto query = earlierValueQuery(code, rate)) {
        if (auto point = database.earlierValue(code, *query)) lookup.earlier.set(code, *point);
      }
      // For other kinds of currency newestAhead gets no entry, and neither does an official one
      // without a value date after today in Caracas.
      if (currencyOf(code).kind == CurrencyKind::official) {
        if (auto point = database.newestValueDateAfter(code, today)) lookup.newestAhead.set(code, *point);
      }
    }
    return lookup;
  });
}

QFuture<std::vector<HistoryPoint>> RatesHistory::points(std::string code) {
  return _worker->ask<std::vector<HistoryPoint>>(
      [code = std::move(code)](HistoryDatabase& database) { return database.points(code); });
}

QFuture<std::optional<Rate::Time>> RatesHistory::lastReceived(std::string code, RateTimeKind kind) {
  return _worker->ask<std::optional<Rate::Time>>(
      [code = std::move(code), kind](HistoryDatabase& database) { return database.lastReceived(code, kind); });
}

}  // namespace orvanta
