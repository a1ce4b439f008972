#pragma once

// The history of the rates, kept off the user-interface thread.
//
// How it is meant to be used, from the user-interface thread:
//   - One RatesHistory for the run, made with defaultPath(). Making it
//     starts its thread and opens the file there; nothing waits for it.
//   - After every fetch: record(the rates received, now), and after a
//     backfill the rates it brought. It returns at once.
//   - For the rows: lookUp(the rates on screen, now), whose answer comes
//     back later (co_await the future with QCoro); until it does, and
//     whenever the file cannot be used, the rows show no change.
//   - Nothing else. The work is done in the order it was asked for, on
//     one thread that owns the database's connection (history_database.h);
//     a file that cannot be used only makes every answer empty.

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "data/history/history_database.h"

namespace orvanta {

class RatesHistory {
 public:
  // $XDG_DATA_HOME/orvanta/history.sqlite, or
  // ~/.local/share/orvanta/history.sqlite when XDG_DATA_HOME is unset,
  // empty or not an absolute path.
  static QString defaultPath();

  explicit RatesHistory(QString path, HistoryDatabase::Options options = {});
  // Waits for the work asked for so far, then closes the file.
  ~RatesHistory();
  RatesHistory(const RatesHistory&) = delete;
  RatesHistory& operator=(const RatesHistory&) = delete;

  // Keeps `rates` (HistoryDatabase::record); completes with whether the
  // write took place.
  QFuture<bool> record(std::vector<RecordedRate> rates, Rate::Time now);
  QFuture<bool> record(const RateTable& rates, Rate::Time now);

  // The earlier values of `rates` and the official rates ahead of `now`.
  QFuture<HistoryLookup> lookUp(RateTable rates, Rate::Time now);

  // Every kept row of `code`, oldest first.
  QFuture<std::vector<HistoryPoint>> points(std::string code);

  // When the newest receipt among the kept rows of `code` and `kind` came
  // (HistoryDatabase::lastReceived).
  QFuture<std::optional<Rate::Time>> lastReceived(std::string code, RateTimeKind kind);

  const QString& path() const { return _path; }

 private:
  class Worker;
  QString _path;
  std::unique_ptr<Worker> _worker;
};

}  // namespace orvanta
