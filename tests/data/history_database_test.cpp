/*
 * Tests the SQLite store of past exchange rates, from its keeping rules to its behaviour on files
 * it cannot use. Readings are built by timed and valueDated around one fixed now, so thinning and
 * age limits depend on no real clock. The middle part breaks the file, the disk or the lock and
 * checks whether the store stays empty, undoes a write or moves the file aside. The last part goes
 * through RatesHistory, whose answers come as futures, and through HistoryRecorder, which creates
 * its history late.
 */
#include "data/history/history_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "task_failure.h"
#include "data/history/history_recorder.h"
#include "data/history/rates_history.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using Time = Rate::Time;

// Thursday 17/12/2026, 10:00 in Caracas.
const Time now = sys_days{2026y / December / 17} + 14h;

RecordedRate timed(const char* code, double value, Time time, Time receivedAt = now) {
  return {code, Rate{value, value, value, time, RateTimeKind::sourceUpdate, receivedAt}};
}
// A rate that counts for a whole day, stamped with that day's midnight in Caracas, 04:00 UTC.
RecordedRate valueDated(const char* code, double value, sys_days day, Time receivedAt = now) {
  return {code, Rate{value, value, value, caracasMidnightOf(day), RateTimeKind::valueDate, receivedAt}};
}

std::vector<double> valuesOf(const std::vector<HistoryPoint>& points) {
  std::vector<double> values;
  for (const auto& point : points) values.push_back(point.value);
  return values;
}

// In write-ahead mode fresh pages sit in the -wal file until a checkpoint, so the main file alone
// would understate the space; a missing log counts as 0.
qint64 sizeOnDisk(const QString& path) {
  return QFileInfo(path).size() + QFileInfo(path + "-wal").size();
}

// Runs statements on a connection of the test's own.
void rawExec(const QString& path, const std::vector<QString>& statements) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    for (const QString& statement : statements) ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
  }
  QSqlDatabase::removeDatabase("raw");
}

class HistoryDatabaseTest : public ::testing::Test {
 protected:
  // Declared before path, which is built from it. The orvanta folder inside does not exist yet, so
  // the store has to create it unless a test does.
  QTemporaryDir dir;
  QString path = dir.filePath("orvanta/history.sqlite");
};

TEST_F(HistoryDatabaseTest, KeepsOneRowPerCurrencyAndSlotTheNewestWinning) {
  // With now at 14:00 UTC the USDT readings are stamped 13:50:00, 13:50:30, 13:50:01 and 13:56:00.
  // The first three share the slot from 13:50, where the latest stamp wins whatever the order of
  // arrival; the last falls into the slot from 13:55.
  HistoryDatabase db(path);
  ASSERT_TRUE(db.record({timed("USDT", 40, now - 10min), valueDated("BCV", 36.5, sys_days{2026y / December / 17})},
                        now));
  // 30 s later, in the same five minutes: replaces the row.
  ASSERT_TRUE(db.record({timed("USDT", 40.5, now - 9min - 30s)}, now));
  // An older reading of the same slot changes nothing.
  ASSERT_TRUE(db.record({timed("USDT", 39, now - 10min + 1s)}, now));
  // The next slot is a row of its own.
  ASSERT_TRUE(db.record({timed("USDT", 41, now - 4min)}, now));
  // The official rate of the same value date, revised: one row.
  ASSERT_TRUE(db.record({valueDated("BCV", 36.6, sys_days{2026y / December / 17})}, now));

  EXPECT_EQ(valuesOf(db.points("USDT")), (std::vector<double>{40.5, 41}));
  EXPECT_EQ(db.points("USDT").front().time, now - 9min - 30s);
  EXPECT_EQ(db.points("USDT").front().timeKind, RateTimeKind::sourceUpdate);
  EXPECT_EQ(valuesOf(db.points("BCV")), (std::vector<double>{36.6}));
  EXPECT_EQ(db.points("BCV").front().timeKind, RateTimeKind::valueDate);
}

TEST_F(HistoryDatabaseTest, KeepsOnlyRatesOfTheCatalogueWithAKnownValueAndATimeInReach) {
  HistoryDatabase db(path);
  const double inf = std::numeric_limits<double>::infinity();
  // Dropped readings do not make the write fail: record still returns true. Of the three MON
  // times, 8 days ahead and 401 days back are out of reach, and 6 days ahead is kept.
  ASSERT_TRUE(db.record({timed("BS", 1, now), timed("XYZ", 5, now), timed("ETH", 0, now), timed("ETH", -3, now),
                         timed("ETH", inf, now), timed("ETH", std::numeric_limits<double>::quiet_NaN(), now),
                         timed("MON", 40, now + days{8}), timed("MON", 41, now - days{401}),
                         timed("MON", 42, now + days{6})},
                        now));
  EXPECT_TRUE(db.points("BS").empty());
  EXPECT_TRUE(db.points("XYZ").empty());
  EXPECT_TRUE(db.points("ETH").empty());
  EXPECT_EQ(valuesOf(db.points("MON")), (std::vector<double>{42}));
}

TEST_F(HistoryDatabaseTest, AnswersTheQueriesOfTheChangeAndOfTomorrowsRate) {
  HistoryDatabase db(path);
  // Value dates: Thu 10, Fri 11, Mon 14 ... Thu 17, Fri 18 (published ahead).
  std::vector<RecordedRate> rates;
  // The values encode their own date or age, 711 for the 11th and 824 for 24 hours ago, so a wrong
  // row shows in the number.
  for (int d : {10, 11, 14, 15, 16, 17, 18})
    rates.push_back(valueDated("BCV", 700 + d, sys_days{2026y / December / d}));
  for (int h = 0; h <= 72; h += 6) rates.push_back(timed("USDT", 800 + h, now - hours{h}));
  ASSERT_TRUE(db.record(rates, now));

  const auto monday = caracasMidnightOf(sys_days{2026y / December / 14});
  EXPECT_EQ(db.earlierValue("BCV", {EarlierBasis::previousValueDate, monday}),
            (HistoryPoint{caracasMidnightOf(sys_days{2026y / December / 11}), RateTimeKind::valueDate, 711}))
      << "the weekend is skipped";
  EXPECT_EQ(db.earlierValue("BCV", {EarlierBasis::previousValueDate, monday + 15h})->value, 711)
      << "any time of the day stands for its value date";
  EXPECT_EQ(db.earlierValue("BCV", {EarlierBasis::previousValueDate, caracasMidnightOf(sys_days{2026y / December / 10})}),
            std::nullopt);
  EXPECT_EQ(db.earlierValue("EUR", {EarlierBasis::previousValueDate, monday}), std::nullopt);

  // A reading at the asked moment itself counts. With no row there the nearest earlier one does,
  // so 25 hours back gives the row of 30 hours, 830.
  EXPECT_EQ(db.earlierValue("USDT", {EarlierBasis::dayBefore, now - 24h}),
            (HistoryPoint{now - 24h, RateTimeKind::sourceUpdate, 824}));
  EXPECT_EQ(db.earlierValue("USDT", {EarlierBasis::dayBefore, now - 25h})->value, 830);
  EXPECT_EQ(db.earlierValue("USDT", {EarlierBasis::dayBefore, now - 73h}), std::nullopt);

  // Strictly after: asked about the 18th itself, the store has nothing to give.
  EXPECT_EQ(db.newestValueDateAfter("BCV", sys_days{2026y / December / 17}),
            (HistoryPoint{caracasMidnightOf(sys_days{2026y / December / 18}), RateTimeKind::valueDate, 718}));
  EXPECT_EQ(db.newestValueDateAfter("BCV", sys_days{2026y / December / 18}), std::nullopt);
  EXPECT_EQ(db.newestValueDateAfter("USDT", sys_days{2026y / December / 1}), std::nullopt) << "not a value date";
}

TEST_F(HistoryDatabaseTest, ThinsToTheLastValueOfEachCaracasDayAfterAWeekAndForgetsAfter400Days) {
  HistoryDatabase db(path);
  const sys_days day{2026y / December / 1};
  // Three readings on the 1st (Caracas), the last at 23:50 there, which is
  // already the 2nd in UTC; one on the 2nd.
  const Time at0800 = caracasMidnightOf(day) + 8h;
  // In UTC this is 03:50 on the 2nd. Thinning by UTC days would drop this row in favour of the
  // next day's and leave 2, 4, 5 below instead of 3, 4, 5.
  const Time at2350 = caracasMidnightOf(day) + 23h + 50min;
  ASSERT_TRUE(db.record({timed("ETH", 1, at0800), timed("ETH", 2, at0800 + 6h), timed("ETH", 3, at2350),
                         timed("ETH", 4, caracasMidnightOf(day + days{1}) + 9h)},
                        at2350 + 12h));
  EXPECT_EQ(valuesOf(db.points("ETH")), (std::vector<double>{1, 2, 3, 4})) << "all rows within the week";

  // Midnight at the start of the 10th: a week back is the 3rd, so both earlier days are past the
  // week kept in full.
  const Time later = caracasMidnightOf(day + days{9});
  ASSERT_TRUE(db.record({timed("ETH", 5, later)}, later));
  EXPECT_EQ(valuesOf(db.points("ETH")), (std::vector<double>{3, 4, 5}));

  // 400 days before this is the 3rd of December 2026, which lies after value 4 on the 2nd and
  // before value 5 on the 10th.
  const Time muchLater = caracasMidnightOf(day + days{402});
  ASSERT_TRUE(db.record({timed("ETH", 6, muchLater)}, muchLater));
  EXPECT_EQ(valuesOf(db.points("ETH")), (std::vector<double>{5, 6})) << "the 2nd is more than 400 days back";
}

// Fourteen months of a program in use all day, every currency with a
// source time of its own at each fetch; its last eight days fetching every
// five minutes, the last two hours every 30 seconds: the rows of the week
// kept in full are as many as the rules allow.
TEST_F(HistoryDatabaseTest, StaysUnderTwoMegabytesThroughLongDenseUse) {
  constexpr qint64 bound = 2 * 1024 * 1024;
  HistoryDatabase db(path);
  const Time start = caracasMidnightOf(sys_days{2025y / October / 1});
  const Time end = start + days{430};
  qint64 largest = 0;
  int writes = 0;
  const auto fetchAt = [&](Time t) {
    // Dated for the next day at every fetch, so a day's fetches share one row per currency.
    std::vector<RecordedRate> rates{valueDated("BCV", 700, caracasDayOf(t) + days{1}, t),
                                    valueDated("EUR", 800, caracasDayOf(t) + days{1}, t)};
    for (const char* code : {"MON", "USDT", "ETH"}) rates.push_back(timed(code, 900, t, t));
    ASSERT_TRUE(db.record(rates, t));
    ++writes;
  };
  // One t runs through the three loops, so each resumes where the last stopped: 1688 writes six
  // hours apart, 2280 five minutes apart and 240 half a minute apart, 4208 in all.
  Time t = start;
  for (; t < end - days{8}; t += 6h) fetchAt(t);
  for (; t < end - 2h; t += 5min) fetchAt(t);
  for (; t < end; t += 30s) {
    fetchAt(t);
    if (writes % 60 == 0) largest = std::max(largest, sizeOnDisk(path));
  }
  largest = std::max(largest, sizeOnDisk(path));
  EXPECT_LT(largest, bound) << "after " << writes << " writes";
  std::cout << "largest file and log: " << largest << " bytes after " << writes << " writes\n";
  // Kept: a row per five minutes in the last week (and the hour since the
  // last thinning), a day's last value before it, back 400 days.
  EXPECT_GT(db.points("USDT").size(), 7u * 288);
  // A day has 288 slots of five minutes, so the full week holds 2016 rows, and the 30-second
  // fetches add none beyond their slots. The upper bound is 2016 + 12 + 401 = 2429.
  EXPECT_LE(db.points("USDT").size(), 7u * 288 + 12 + 401);
  // One row per value date, from 400 days back to tomorrow: 400 + 1 + 1.
  EXPECT_LE(db.points("BCV").size(), 402u);
}

// --- files it cannot use -----------------------------------------------------

// Mounts a tmpfs at `dir` for this thread alone: root only, in a mount
// namespace of the test thread's own, so that nothing outside sees it.
bool mountPrivateTmpfs(const QString& dir, const char* options) {
  if (geteuid() != 0) return false;
  static thread_local bool unshared = false;
  if (!unshared) {
    // Order matters: the thread first gets a namespace of its own and then marks the mounts in it
    // private, since shared ones would still pass new mounts on to the rest of the system. The
    // flag is set after both steps, so a half-done attempt is not taken for a finished one.
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    unshared = true;
  }
  return mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options) == 0;
}

bool remountReadOnly(const QString& dir) {
  return mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Detaches even while files are open. The result is ignored, so a folder that was never mounted
// may be passed too.
void unmount(const QString& dir) { umount2(QFile::encodeName(dir).constData(), MNT_DETACH); }

// A history of the last hours or days, written and closed.
void writeGoodHistory(const QString& path, int rows = 12) {
  HistoryDatabase db(path);
  std::vector<RecordedRate> rates;
  const char* codes[] = {"BCV", "ETH", "EUR", "MON", "USDT"};
  // Five currencies share each five-minute step, so no two rows collide: row 7 is EUR, 47, five
  // minutes before now. Even 10000 rows reach back just 1999 steps, under seven days, so they stay
  // within the week kept in full.
  for (int i = 0; i < rows; ++i) rates.push_back(timed(codes[i % 5], 40 + i, now - minutes{5 * (i / 5)}));
  ASSERT_TRUE(db.record(rates, now));
}

QByteArray contentsOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

struct UnusableCase {
  const char* name;
  // Puts the file in place in `folder`; returns false to skip the case.
  std::function<bool(const QString& folder, const QString& path)> arrange;
  // Whether the file is moved aside and a new history started.
  bool movedAside;
  // Undoes what would keep the temporary folder from being deleted; the default does nothing.
  std::function<void(const QString& folder)> tidy = [](const QString&) {};
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableFiles : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableFiles, LeaveTheHistoryEmptyOrMoveADamagedFileAside) {
  const UnusableCase& c = GetParam();
  QTemporaryDir dir;
  const QString folder = dir.filePath("orvanta");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + "/history.sqlite";
  if (!c.arrange(folder, path)) GTEST_SKIP() << "needs root, or a user whom permissions bind";
  const QFileInfo before(path);
  // Read just for a regular file: opening a FIFO for reading would block until a writer came.
  const QByteArray bytesBefore = before.isFile() ? contentsOf(path) : QByteArray();
  {
    HistoryDatabase db(path);
    // The rule under test: a damaged file makes way for a new, working history, while a file that
    // is merely out of reach or not understood is left alone and the store stays empty.
    EXPECT_EQ(db.open(), c.movedAside);
    EXPECT_EQ(db.record({timed("ETH", 120000, now)}, now), c.movedAside);
    EXPECT_EQ(valuesOf(db.points("ETH")), c.movedAside ? std::vector<double>{120000} : std::vector<double>{});
    EXPECT_EQ(db.earlierValue("ETH", {EarlierBasis::dayBefore, now}).has_value(), c.movedAside);
  }
  if (c.movedAside) {
    EXPECT_EQ(contentsOf(path + ".damaged"), bytesBefore);
  } else {
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
    EXPECT_EQ(QFileInfo(path).isDir(), before.isDir());
    if (before.isFile()) {
      EXPECT_EQ(contentsOf(path), bytesBefore) << "left as it was";
    }
  }
  // Has to run before dir is destroyed, as a read-only folder or a mount could not be removed.
  c.tidy(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableFiles,
    ::testing::Values(
        UnusableCase{"Directory", [](const QString&, const QString& path) { return QDir().mkpath(path); }, false},
        UnusableCase{"Fifo",
                     [](const QString&, const QString& path) {
                       return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
                     },
                     false},
        UnusableCase{"NotADatabase",
                     [](const QString&, const QString& path) {
                       QFile file(path);
                       return file.open(QIODevice::WriteOnly) &&
                              file.write(QByteArray("these are not the pages of a database\n").repeated(200)) > 0;
                     },
                     true},
        UnusableCase{"DamagedPages",
                     [](const QString&, const QString& path) {
                       writeGoodHistory(path, 3000);
                       QFile file(path);
                       // Garbage over the pages after the first two: the
                       // header still reads, the tree does not.
                       if (!file.open(QIODevice::ReadWrite) || file.size() < 5 * 4096) return false;
                       // Counting pages of 4096 bytes, the garbage covers the third to the fifth
                       // and leaves the file's size as it was.
                       file.seek(2 * 4096);
                       return file.write(QByteArray(3 * 4096, '\x5a')) == 3 * 4096;
                     },
                     true},
        UnusableCase{"NewerSchema",
                     [](const QString&, const QString& path) {
                       // A database in good order with a higher user_version must not be moved
                       // aside, since it may belong to a newer program.
                       rawExec(path, {"CREATE TABLE t (x)", "PRAGMA user_version = 99"});
                       return true;
                     },
                     false},
        UnusableCase{"ReadOnly",
                     [](const QString& folder, const QString& path) {
                       if (mountPrivateTmpfs(folder, "size=1m")) {
                         writeGoodHistory(path);
                         return remountReadOnly(folder);
                       }
                       // Permission bits do not bind root, so without the mount the case cannot be
                       // set up.
                       if (geteuid() == 0) return false;
                       writeGoodHistory(path);
                       // The folder is closed too, because SQLite creates its log beside the file
                       // and a rename needs a writable folder.
                       return QFile::setPermissions(path, QFile::ReadOwner) &&
                              QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
                     },
                     false,
                     [](const QString& folder) {
                       unmount(folder);
                       QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryDatabaseTest, ALockHeldByAnotherConnectionLeavesTheHistoryEmptyWithoutWaitingOnIt) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
  locker.setDatabaseName(path);
  ASSERT_TRUE(locker.open());
  {
    QSqlQuery q(locker);
    ASSERT_TRUE(q.exec("CREATE TABLE t (x)"));
    // An exclusive transaction keeps other connections from reading as well, so the store cannot
    // even look at the schema.
    ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(q.exec("INSERT INTO t VALUES (1)"));
  }
  {
    HistoryDatabase db(path);
    EXPECT_FALSE(db.open());
    EXPECT_EQ(db.standing(), HistoryDatabase::Standing::unusable);
    EXPECT_FALSE(db.record({timed("ETH", 120000, now)}, now));
    EXPECT_TRUE(db.points("ETH").empty());
  }
  EXPECT_FALSE(QFileInfo::exists(path + ".damaged")) << "a lock is no damage";
  {
    QSqlQuery q(locker);
    EXPECT_TRUE(q.exec("COMMIT"));
  }
  locker.close();
  // Qt wants no handle left when the name is removed, this variable included; the queries live in
  // scopes of their own for the same reason.
  locker = QSqlDatabase();
  QSqlDatabase::removeDatabase("locker");
}

TEST_F(HistoryDatabaseTest, AFullDiskUndoesTheWriteThatDoesNotFitAndKeepsTheRest) {
  const QString folder = QFileInfo(path).absolutePath();
  ASSERT_TRUE(QDir().mkpath(folder));
  // A small disk where the test may make one, else a database that may
  // not grow past a few pages: the same SQLITE_FULL either way.
  const bool onTmpfs = mountPrivateTmpfs(folder, "size=96k");
  HistoryDatabase::Options options;
  if (!onTmpfs) options.maxPageCount = 12;
  {
    HistoryDatabase db(path, options);
    ASSERT_TRUE(db.record({timed("ETH", 120000, now)}, now));
    std::vector<RecordedRate> many;
    // One slot per row, reaching 25000 minutes or about 17 days back, so none is too old to be
    // stored and it is the lack of space that makes the write fail.
    for (int i = 1; i <= 5000; ++i) many.push_back(timed("USDT", 40, now - minutes{5 * i}));
    EXPECT_FALSE(db.record(many, now));
    EXPECT_EQ(valuesOf(db.points("ETH")), (std::vector<double>{120000}));
    EXPECT_TRUE(db.points("USDT").empty()) << "the write was undone in full";
    // A full disk is not damage: the connection stays usable and the earlier row still answers.
    EXPECT_EQ(db.standing(), HistoryDatabase::Standing::open);
  }
  EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
  if (onTmpfs) unmount(folder);
}

TEST_F(HistoryDatabaseTest, AFileDamagedWhileInUseIsMovedAsideAndANewOneStarted) {
  // More pages than the connection keeps in memory.
  writeGoodHistory(path, 10000);
  HistoryDatabase db(path);
  ASSERT_TRUE(db.open());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Covers the third page up to the one before the last, so the file keeps its size and its
    // first two pages.
    file.seek(2 * 4096);
    file.write(QByteArray(file.size() - 3 * 4096, '\x5a'));
  }
  // The damage shows when its pages are read: the first currency's are
  // the first the open's check read, and no longer in memory.
  db.points("BCV");
  EXPECT_TRUE(QFileInfo::exists(path + ".damaged"));
  EXPECT_TRUE(db.record({timed("ETH", 120000, now)}, now));
  EXPECT_EQ(valuesOf(db.points("ETH")), (std::vector<double>{120000}));
  EXPECT_TRUE(db.points("BCV").empty());
}

// --- off the user-interface thread ------------------------------------------

template <class T>
T await(QFuture<T> future) {
  // Waits in the event loop, so work posted to this thread goes on meanwhile. EXPECT and not
  // ASSERT, which needs a function returning void; after a timeout result() blocks until the
  // future is ready.
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
  return future.result();
}

TEST_F(HistoryDatabaseTest, RatesHistoryRecordsAndAnswersOnItsOwnThread) {
  RatesHistory history(path);
  RateTable rates;
  rates.set("BCV", valueDated("BCV", 780.5, sys_days{2026y / December / 17}).rate);
  rates.set("USDT", timed("USDT", 40, now).rate);
  // Around the current rates lie one earlier and one later official date, and a USDT reading 25
  // hours old, which is the one a look-up 24 hours back has to find.
  std::vector<RecordedRate> earlier{valueDated("BCV", 776, sys_days{2026y / December / 16}),
                                    valueDated("BCV", 784.66, sys_days{2026y / December / 18}),
                                    timed("USDT", 39, now - 25h)};
  EXPECT_TRUE(await(history.record(earlier, now)));
  EXPECT_TRUE(await(history.record(rates, now)));

  const HistoryLookup lookup = await(history.lookUp(rates, now));
  ASSERT_TRUE(lookup.earlier.find("BCV"));
  EXPECT_EQ(lookup.earlier.find("BCV")->value, 776);
  ASSERT_TRUE(lookup.earlier.find("USDT"));
  EXPECT_EQ(lookup.earlier.find("USDT")->value, 39);
  ASSERT_TRUE(lookup.newestAhead.find("BCV"));
  EXPECT_EQ(lookup.newestAhead.find("BCV")->value, 784.66);
  EXPECT_FALSE(lookup.newestAhead.find("USDT"));
}

TEST_F(HistoryDatabaseTest, RatesHistoryOverAnUnusableFileAnswersEmpty) {
  // A folder in the file's place; the futures must still finish, with false and empty answers.
  ASSERT_TRUE(QDir().mkpath(path));
  RatesHistory history(path);
  RateTable rates;
  rates.set("USDT", timed("USDT", 40, now).rate);
  EXPECT_FALSE(await(history.record(rates, now)));
  const HistoryLookup lookup = await(history.lookUp(rates, now));
  EXPECT_TRUE(lookup.earlier.empty());
  EXPECT_TRUE(lookup.newestAhead.empty());
}

TEST_F(HistoryDatabaseTest, TheRecorderMakesNoFileUntilRatesComeThenKeepsEachFetch) {
  HistoryRecorder recorder(path, [] { return now; });
  recorder.record(RateTable{});
  EXPECT_EQ(recorder.history(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(path));

  RateTable first;
  first.set("USDT", timed("USDT", 39, now - 25h).rate);
  recorder.record(first);
  RateTable second;
  second.set("USDT", timed("USDT", 40, now).rate);
  recorder.record(second);
  ASSERT_NE(recorder.history(), nullptr);
  // Work is done in the order it was asked for, so the look-up sees both.
  EXPECT_EQ(valuesOf(await(recorder.history()->points("USDT"))), (std::vector<double>{39, 40}));
}

TEST(RatesHistoryPath, LivesInTheUsersDataFolder) {
  const QByteArray old = qgetenv("XDG_DATA_HOME");
  // Remembered apart from the value, because qgetenv gives an empty array for both unset and
  // empty. The environment belongs to the whole process, so the old state is put back at the end.
  const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(RatesHistory::defaultPath(), "/srv/data/orvanta/history.sqlite");
  // A relative path is ignored, as the XDG base directory rules demand, and the default under the
  // home folder is used.
  qputenv("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(RatesHistory::defaultPath(), QDir::homePath() + "/.local/share/orvanta/history.sqlite");
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(RatesHistory::defaultPath(), QDir::homePath() + "/.local/share/orvanta/history.sqlite");
  if (wasSet) qputenv("XDG_DATA_HOME", old);
}

}  // namespace
}  // namespace orvanta
