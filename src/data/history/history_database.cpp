#include "data/history/history_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cmath>

#include "data/repositories/time_reading.h"
#include "domain/entities/currency.h"

namespace orvanta {

namespace {

using namespace std::chrono;

// Bumped with a step in prepareSchema for each change of the tables.
constexpr int schemaVersion = 1;

// SQLite's primary result codes for a file that is not a database, or
// one whose pages do not hold together.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

std::atomic<int> connectionCount{0};

qint64 millisecondsOf(Rate::Time time) { return duration_cast<milliseconds>(time.time_since_epoch()).count(); }
Rate::Time timeOfMilliseconds(qint64 ms) { return Rate::Time{duration_cast<Rate::Time::duration>(milliseconds{ms})}; }
qint64 dayNumber(sys_days day) { return day.time_since_epoch().count(); }

// The kinds as the rows hold them: fixed numbers, not the enum's order.
int kindNumber(RateTimeKind kind) {
  switch (kind) {
    case RateTimeKind::received: return 0;
    case RateTimeKind::sourceUpdate: return 1;
    case RateTimeKind::valueDate: return 2;
  }
  return 0;
}

RateTimeKind kindOfNumber(int number) {
  switch (number) {
    case 1: return RateTimeKind::sourceUpdate;
    case 2: return RateTimeKind::valueDate;
    default: return RateTimeKind::received;
  }
}

bool isDamage(const QSqlError& error) {
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
  return ok && (code == sqliteCorrupt || code == sqliteNotADatabase);
}

}  // namespace

bool isKeepable(const RecordedRate& entry, Rate::Time now) {
  if (entry.code == bolivarCode || !currencyCatalogue.contains(entry.code)) return false;
  const Rate& rate = entry.rate;
  if (!rate.isKnown() || !std::isfinite(rate.mid)) return false;
  return rate.time >= now - historyKeepDays && rate.time <= now + historyFutureLimit &&
         rate.time >= earliestReadableTime && rate.receivedAt >= earliestReadableTime &&
         rate.receivedAt < endOfReadableTimes;
}

HistoryDatabase::HistoryDatabase(QString path, Options options)
    : _path(std::move(path)),
      _options(options),
      _connection(QStringLiteral("orvanta-history-%1").arg(++connectionCount)) {}

HistoryDatabase::~HistoryDatabase() { close(); }

bool HistoryDatabase::open() {
  if (_standing == Standing::open) return true;
  if (_standing == Standing::unusable && steady_clock::now() < _retryAt) return false;
  if (tryOpen()) {
    _standing = Standing::open;
    return true;
  }
  _standing = Standing::unusable;
  _retryAt = steady_clock::now() + historyRetryInterval;
  return false;
}

bool HistoryDatabase::tryOpen() {
  // Checked before SQLite opens it: a FIFO would block the open.
  const QFileInfo info(_path);
  if (info.exists() && !info.isFile()) return false;
  if (!QDir().mkpath(info.absolutePath())) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool opened;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
      db.setDatabaseName(_path);
      // A lock another connection holds is waited on this long, on the
      // history's own thread, before the file counts as unusable.
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
      opened = db.open();
    }
    if (!opened) {
      close();
      return false;
    }
    const Fault fault = prepareSchema();
    if (fault == Fault::none) return true;
    close();
    if (fault != Fault::damaged || attempt == 1) return false;
    moveAside();
  }
  return false;
}

HistoryDatabase::Fault HistoryDatabase::prepareSchema() {
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  const auto step = [&q](const QString& sql) { return q.exec(sql); };
  const auto faultOf = [&q] { return isDamage(q.lastError()) ? Fault::damaged : Fault::other; };

  if (!step(QStringLiteral("PRAGMA quick_check"))) return faultOf();
  if (!q.next() || q.value(0).toString() != QLatin1String("ok")) return Fault::damaged;
  q.finish();
  if (!step(QStringLiteral("PRAGMA user_version")) || !q.next()) return faultOf();
  const int version = q.value(0).toInt();
  q.finish();
  // A newer program's file: not ours to change.
  if (version > schemaVersion) return Fault::other;

  // Kept small: the history is read a few rows at a time.
  if (!step(QStringLiteral("PRAGMA cache_size = -256"))) return faultOf();
  if (version == 0) {
    // Only a file without tables takes a vacuum mode.
    if (!step(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"))) return faultOf();
  }
  if (!step(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) return faultOf();
  if (q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) return Fault::other;
  q.finish();
  // The log is folded back into the file every 64 pages and cut back to
  // 256 KiB after, so that it never adds much to the file's size.
  if (!step(QStringLiteral("PRAGMA synchronous = NORMAL")) || !step(QStringLiteral("PRAGMA wal_autocheckpoint = 64")) ||
      !step(QStringLiteral("PRAGMA journal_size_limit = 262144")))
    return faultOf();
  if (_options.maxPageCount && !step(QStringLiteral("PRAGMA max_page_count = %1").arg(*_options.maxPageCount)))
    return faultOf();

  if (version == 0) {
    // `day` is the rate's day in Caracas (days since 1970-01-01), `slot` its
    // time in historySlot steps, `time` and `received` milliseconds since
    // 1970: the key groups a currency's rows by day, which is how they are
    // thinned and looked for.
    if (!step(QStringLiteral("BEGIN")) ||
        !step(QStringLiteral("CREATE TABLE rates ("
                             " code TEXT NOT NULL, day INTEGER NOT NULL, slot INTEGER NOT NULL,"
                             " time INTEGER NOT NULL, kind INTEGER NOT NULL, value REAL NOT NULL,"
                             " received INTEGER NOT NULL,"
                             " PRIMARY KEY (code, day, slot)) WITHOUT ROWID")) ||
        !step(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)) || !step(QStringLiteral("COMMIT"))) {
      const Fault fault = faultOf();
      step(QStringLiteral("ROLLBACK"));
      return fault;
    }
  } else if (!step(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion))) {
    // A write, so that a file that cannot be written (read-only) is found
    // at open: the rows would be compared with ever older values.
    return faultOf();
  }
  return Fault::none;
}

void HistoryDatabase::close() {
  if (!QSqlDatabase::contains(_connection)) return;
  {
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(_connection);
}

void HistoryDatabase::moveAside() {
  const QString aside = _path + QStringLiteral(".damaged");
  QFile::remove(aside);
  if (!QFile::rename(_path, aside)) return;
  // The log and its index belong to the file moved aside; a new file must
  // not read them.
  QFile::remove(_path + QStringLiteral("-wal"));
  QFile::remove(_path + QStringLiteral("-shm"));
}

void HistoryDatabase::fail(Fault fault) {
  if (fault != Fault::damaged) return;
  // Found damaged while in use: moved aside now, a new file on the next
  // call.
  close();
  moveAside();
  _standing = Standing::closed;
  _prunedAt.reset();
}

bool HistoryDatabase::record(const std::vector<RecordedRate>& rates, Rate::Time now) {
  if (!open()) return false;
  // Every query and handle on the connection ends with writeRows, before a
  // damaged file is closed.
  const Fault fault = writeRows(rates, now);
  fail(fault);
  return fault == Fault::none;
}

HistoryDatabase::Fault HistoryDatabase::writeRows(const std::vector<RecordedRate>& rates, Rate::Time now) {
  QSqlDatabase db = QSqlDatabase::database(_connection, false);
  QSqlQuery q(db);
  const auto undo = [&](const QSqlError& error) {
    q.finish();
    db.rollback();
    return isDamage(error) ? Fault::damaged : Fault::other;
  };
  if (!db.transaction()) return undo(db.lastError());
  if (!q.prepare(QStringLiteral(
          "INSERT INTO rates (code, day, slot, time, kind, value, received) VALUES (?, ?, ?, ?, ?, ?, ?)"
          " ON CONFLICT (code, day, slot) DO UPDATE SET time = excluded.time, kind = excluded.kind,"
          " value = excluded.value, received = excluded.received WHERE excluded.time >= rates.time")))
    return undo(q.lastError());
  for (const RecordedRate& entry : rates) {
    if (!isKeepable(entry, now)) continue;
    const qint64 time = millisecondsOf(entry.rate.time);
    q.addBindValue(QString::fromStdString(entry.code));
    q.addBindValue(dayNumber(caracasDayOf(entry.rate.time)));
    q.addBindValue(time / duration_cast<milliseconds>(historySlot).count());
    q.addBindValue(time);
    q.addBindValue(kindNumber(entry.rate.timeKind));
    q.addBindValue(entry.rate.mid);
    q.addBindValue(millisecondsOf(entry.rate.receivedAt));
    if (!q.exec()) return undo(q.lastError());
  }
  if (const Fault fault = prune(now); fault != Fault::none) {
    q.finish();
    db.rollback();
    return fault;
  }
  if (!db.commit()) return undo(db.lastError());
  return Fault::none;
}

HistoryDatabase::Fault HistoryDatabase::prune(Rate::Time now) {
  // Once an hour is enough: the rows a prune lets go of are an hour's at
  // most, which the size bound allows for.
  if (_prunedAt && *_prunedAt <= now && now - *_prunedAt < hours{1}) return Fault::none;
  QSqlQuery q(QSqlDatabase::database(_connection, false));
  const auto faultOf = [&q] { return isDamage(q.lastError()) ? Fault::damaged : Fault::other; };
  q.prepare(QStringLiteral("DELETE FROM rates WHERE time < ? AND EXISTS (SELECT 1 FROM rates AS later"
                           " WHERE later.code = rates.code AND later.day = rates.day AND later.time > rates.time)"));
  q.addBindValue(millisecondsOf(now - historyKeepAll));
  if (!q.exec()) return faultOf();
  q.prepare(QStringLiteral("DELETE FROM rates WHERE day < ?"));
  q.addBindValue(dayNumber(caracasDayOf(now - historyKeepDays)));
  if (!q.exec()) return faultOf();
  // Hands the pages freed back to the file system (at commit).
  if (!q.exec(QStringLiteral("PRAGMA incremental_vacuum"))) return faultOf();
  while (q.next()) {
  }
  _prunedAt = now;
  return Fault::none;
}

std::vector<HistoryPoint> HistoryDatabase::select(const QString& sql, const std::vector<QVariant>& values) {
  std::vector<HistoryPoint> points;
  if (!open()) return points;
  Fault fault = Fault::none;
  {
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
      for (const QVariant& value : values) q.addBindValue(value);
    }
    if (q.exec()) {
      while (q.next())
        points.push_back({timeOfMilliseconds(q.value(0).toLongLong()), kindOfNumber(q.value(1).toInt()),
                          q.value(2).toDouble()});
    }
    if (q.lastError().isValid()) fault = isDamage(q.lastError()) ? Fault::damaged : Fault::other;
  }
  fail(fault);
  return points;
}

std::optional<HistoryPoint> HistoryDatabase::pointOf(const QString& sql, const std::vector<QVariant>& values) {
  auto points = select(sql + QStringLiteral(" LIMIT 1"), values);
  if (points.empty()) return std::nullopt;
  return points.front();
}

std::optional<HistoryPoint> HistoryDatabase::earlierValue(std::string_view code, const EarlierValueQuery& query) {
  const QString currency = QString::fromUtf8(code.data(), qsizetype(code.size()));
  switch (query.basis) {
    case EarlierBasis::previousValueDate:
      return pointOf(QStringLiteral("SELECT time, kind, value FROM rates WHERE code = ? AND day < ? AND kind = ?"
                                    " ORDER BY day DESC, slot DESC"),
                     {currency, dayNumber(caracasDayOf(query.bound)), kindNumber(RateTimeKind::valueDate)});
    case EarlierBasis::dayBefore:
      return pointOf(QStringLiteral("SELECT time, kind, value FROM rates WHERE code = ? AND day <= ? AND time <= ?"
                                    " ORDER BY day DESC, slot DESC"),
                     {currency, dayNumber(caracasDayOf(query.bound)), millisecondsOf(query.bound)});
  }
  return std::nullopt;
}

std::optional<HistoryPoint> HistoryDatabase::newestValueDateAfter(std::string_view code, sys_days day) {
  return pointOf(QStringLiteral("SELECT time, kind, value FROM rates WHERE code = ? AND day > ? AND kind = ?"
                                " ORDER BY day DESC, slot DESC"),
                 {QString::fromUtf8(code.data(), qsizetype(code.size())), dayNumber(day),
                  kindNumber(RateTimeKind::valueDate)});
}

std::optional<Rate::Time> HistoryDatabase::lastReceived(std::string_view code, RateTimeKind kind) {
  // The receipt read in the place of the rate's time.
  const auto point = pointOf(QStringLiteral("SELECT received, kind, value FROM rates WHERE code = ? AND kind = ?"
                                            " ORDER BY received DESC"),
                             {QString::fromUtf8(code.data(), qsizetype(code.size())), kindNumber(kind)});
  if (!point) return std::nullopt;
  return point->time;
}

std::vector<HistoryPoint> HistoryDatabase::points(std::string_view code) {
  return select(QStringLiteral("SELECT time, kind, value FROM rates WHERE code = ? ORDER BY day, slot"),
                {QString::fromUtf8(code.data(), qsizetype(code.size()))});
}

}  // namespace orvanta
