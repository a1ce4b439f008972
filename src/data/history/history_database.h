#pragma once

// The history of every rate the program received, in one SQLite file,
// through one connection used on one thread: the thread that made the
// object, which must also destroy it. Every call does its work at once and
// may wait on the disk; RatesHistory (rates_history.h) keeps all of it on a
// thread of its own.
//
// What it keeps: one row per currency and rate time, the rate's time read
// to the slot of historySlot it falls in (a source read every 30 seconds
// gives one row per slot, its last), for historyKeepAll; older than that,
// the last row of each day in Caracas, for historyKeepDays. With the five
// rated currencies that bounds the file to well under 2 MB, however dense
// the use.
//
// A file it cannot use leaves the history empty: every query answers
// nothing and every write changes nothing, and nothing throws. It tries
// the file again historyRetryInterval later. What stands at the path:
//   - nothing: a new database, its folder made if need be;
//   - a directory, a FIFO, anything but a regular file: left alone;
//   - a file another connection holds locked, that is read-only, or of a
//     newer schema: left alone;
//   - a file that is not a database, or that fails `PRAGMA quick_check`
//     (at open, or a write that finds it damaged later): moved aside to
//     `<path>.damaged` (replacing an older one), and a new one started;
//   - a disk that fills up: the write that does not fit is undone; the
//     history goes on with what it has.

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/rate_history.h"
#include "domain/entities/rates_snapshot.h"

namespace orvanta {

// One rate to keep, with the currency it is of.
struct RecordedRate {
  std::string code;
  Rate rate;

  friend bool operator==(const RecordedRate&, const RecordedRate&) = default;
};

inline constexpr std::chrono::minutes historySlot{5};
inline constexpr std::chrono::days historyKeepAll{7};
inline constexpr std::chrono::days historyKeepDays{400};
inline constexpr std::chrono::minutes historyRetryInterval{10};
// How far ahead of the moment of writing a rate's time may lie and be
// kept: official value dates lie a few days ahead; a time further on is
// a source's fault, and would stay in the rows kept in full for ever.
inline constexpr std::chrono::days historyFutureLimit{7};

// Whether the history keeps `entry` when it is recorded at `now`: a
// currency of the catalogue other than the bolívar, a known rate with a
// finite value, a time from historyKeepDays before `now` to
// historyFutureLimit after it.
bool isKeepable(const RecordedRate& entry, Rate::Time now);

class HistoryDatabase {
 public:
  enum class Standing {
    // Not tried yet.
    closed,
    open,
    // The file at the path cannot be used; tried again later.
    unusable,
  };

  struct Options {
    // A bound on the database's pages (of 4 KiB): a disk that fills up,
    // for tests.
    std::optional<int> maxPageCount;
  };

  explicit HistoryDatabase(QString path, Options options = {});
  ~HistoryDatabase();
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;

  // Opens the file when not open yet and its retry is due; whether it is
  // open now. Every call below opens it first this way.
  bool open();
  Standing standing() const { return _standing; }
  const QString& path() const { return _path; }

  // Keeps the rates that can be kept (a currency of the catalogue other
  // than the bolívar, a known rate with a finite value, a time from 400
  // days before `now` to a week after it), in one transaction, and lets go
  // of the rows the rules above no longer keep. A rate at the time of a
  // kept row of its currency, or in the same slot, replaces that row when
  // it is not older. Whether the write took place.
  bool record(const std::vector<RecordedRate>& rates, Rate::Time now);

  // The earlier value a rate is compared with (rate_history.h).
  std::optional<HistoryPoint> earlierValue(std::string_view code, const EarlierValueQuery& query);
  // The newest value date of `code` after `day`, with its value.
  std::optional<HistoryPoint> newestValueDateAfter(std::string_view code, std::chrono::sys_days day);

  // Every kept row of `code`, oldest first.
  std::vector<HistoryPoint> points(std::string_view code);

  // When the newest receipt among the kept rows of `code` and `kind` came.
  std::optional<Rate::Time> lastReceived(std::string_view code, RateTimeKind kind);

 private:
  // How a step on the file ended.
  enum class Fault { none, damaged, other };

  bool tryOpen();
  Fault prepareSchema();
  void close();
  void moveAside();
  // Moves a file found damaged aside; nothing for another fault.
  void fail(Fault fault);
  Fault writeRows(const std::vector<RecordedRate>& rates, Rate::Time now);
  Fault prune(Rate::Time now);
  std::vector<HistoryPoint> select(const QString& sql, const std::vector<QVariant>& values);
  std::optional<HistoryPoint> pointOf(const QString& sql, const std::vector<QVariant>& values);

  QString _path;
  Options _options;
  QString _connection;
  Standing _standing = Standing::closed;
  std::chrono::steady_clock::time_point _retryAt{};
  std::optional<Rate::Time> _prunedAt;
};

}  // namespace orvanta
