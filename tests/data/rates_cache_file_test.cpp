#include "data/sources/rates_cache_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "data/repositories/rates_cache.h"
#include "rate_table_printer.h"

namespace orvanta {
namespace {

using namespace std::chrono;
using Time = Rate::Time;

const Time now = sys_days{2026y / December / 16} + 13h + 30min;

RateTable someRates() {
  RateTable t;
  t.set("BCV", {36.5, 36.5, 36.5, sys_days{2026y / December / 15} + 4h, RateTimeKind::valueDate, now - 1h});
  t.set("USDT", {40.2, 39.8, 40, now - 1h - 2min, RateTimeKind::sourceUpdate, now - 1h});
  return t;
}

// Sets an environment variable for the scope of a test, or unsets it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<QByteArray> value) : _name(name) {
    if (qEnvironmentVariableIsSet(name)) _old = qgetenv(name);
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (_old) {
      qputenv(_name, *_old);
    } else {
      qunsetenv(_name);
    }
  }

 private:
  const char* _name;
  std::optional<QByteArray> _old;
};

TEST(RatesCacheFile, LivesUnderTheXdgCacheFolder) {
  ScopedEnv home("HOME", "/home/ana");
  const struct {
    const char* name;
    std::optional<QByteArray> xdgCacheHome;
    QString path;
  } rows[] = {
      {"Set", "/var/cache/ana", "/var/cache/ana/orvanta/rates.json"},
      {"Unset", std::nullopt, "/home/ana/.cache/orvanta/rates.json"},
      {"Empty", "", "/home/ana/.cache/orvanta/rates.json"},
      {"Relative", "cache", "/home/ana/.cache/orvanta/rates.json"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedEnv xdg("XDG_CACHE_HOME", row.xdgCacheHome);
    EXPECT_EQ(RatesCacheFile::defaultPath(), row.path);
  }
}

struct CacheFolder {
  QTemporaryDir dir;
  // In a folder that does not exist yet: the first write makes it.
  QString path = dir.path() + "/orvanta/rates.json";
  RatesCacheFile cache{path};

  QStringList entries() const { return QDir(dir.path() + "/orvanta").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System); }
};

void putFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const RateTable& rates) { return QByteArray::fromStdString(serializeRatesCache(rates)); }

TEST(RatesCacheFile, WhatIsWrittenIsReadBackAndReplacedWhole) {
  CacheFolder folder;
  EXPECT_TRUE(folder.cache.read(now).empty());
  EXPECT_TRUE(folder.cache.write(someRates()).result());
  EXPECT_EQ(folder.cache.read(now), someRates());
  EXPECT_EQ(RatesCacheFile(folder.path).read(now), someRates());

  RateTable later;
  later.set("MON", {41.25, 41.25, 41.25, now, RateTimeKind::received, now});
  auto first = folder.cache.write(someRates());
  auto second = folder.cache.write(later);
  EXPECT_TRUE(first.result());
  EXPECT_TRUE(second.result());
  // Written in the order asked, with nothing left beside the file.
  EXPECT_EQ(folder.cache.read(now), later);
  EXPECT_EQ(folder.entries(), QStringList{"rates.json"});
}

TEST(RatesCacheFile, RatesNoLongerShowableAreNotRead) {
  CacheFolder folder;
  RateTable rates = someRates();
  rates.set("ETH", {119000, 119000, 119000, now - 8 * days{1}, RateTimeKind::received, now - 8 * days{1}});
  ASSERT_TRUE(folder.cache.write(rates).result());
  EXPECT_EQ(folder.cache.read(now), someRates());
  EXPECT_TRUE(folder.cache.read(now + 7 * days{1}).empty());
}

TEST(RatesCacheFile, NoRateToKeepLeavesTheFileAsItWas) {
  CacheFolder folder;
  ASSERT_TRUE(folder.cache.write(someRates()).result());
  RateTable none;
  none.set("BCV", {0, 0, 0, now, RateTimeKind::received, now});
  EXPECT_FALSE(folder.cache.write(none).result());
  EXPECT_FALSE(folder.cache.write({}).result());
  EXPECT_EQ(folder.cache.read(now), someRates());
}

// Bytes that are not a file of ours give nothing, and the next write puts
// a good file in their place.
TEST(RatesCacheFile, ADamagedFileReadsAsNoneAndIsReplaced) {
  const QByteArray good = bytesOf(someRates());
  const struct {
    const char* name;
    QByteArray bytes;
  } rows[] = {
      {"Empty", ""},
      {"Truncated", good.left(good.size() / 2)},
      {"OtherVersion", QByteArray(good).replace("\"version\":1", "\"version\":2")},
      {"NotJson", "\x89PNG\r\n\x1a\n"},
      // Past the size a file of ours can have: not read, but ours to rebuild.
      {"OverTheLimit", good + QByteArray(RatesCacheFile::maxFileSize, ' ')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CacheFolder folder;
    putFile(folder.path, row.bytes);
    EXPECT_TRUE(folder.cache.read(now).empty());
    EXPECT_TRUE(QFile::exists(folder.path)) << "reading leaves the file where it is";
    EXPECT_TRUE(folder.cache.write(someRates()).result());
    EXPECT_EQ(folder.cache.read(now), someRates());
  }
}

TEST(RatesCacheFile, AFileUpToTheLimitIsRead) {
  CacheFolder folder;
  QByteArray bytes = bytesOf(someRates());
  bytes.append(QByteArray(RatesCacheFile::maxFileSize - bytes.size(), ' '));
  putFile(folder.path, bytes);
  EXPECT_EQ(folder.cache.read(now), someRates());
  putFile(folder.path, bytes + ' ');
  EXPECT_TRUE(folder.cache.read(now).empty());
}

// Runs `read` on a thread of its own and waits for it a while; if it is
// stuck in the FIFO's open, a writer comes along to free it.
std::optional<RateTable> readWithin(const RatesCacheFile& cache, const QString& fifo, seconds limit) {
  auto reading = std::async(std::launch::async, [&] { return cache.read(now); });
  if (reading.wait_for(limit) == std::future_status::ready) return reading.get();
  const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  reading.wait();
  return std::nullopt;
}

// A regular file too long to be read is not read past its size, and the
// next write puts a good file in its place: the cache can be rebuilt.
TEST(RatesCacheFile, AHugeFileIsNotReadButReplaced) {
  CacheFolder folder;
  // A good file at its head, the rest a hole: only its size is against it.
  putFile(folder.path, bytesOf(someRates()));
  ASSERT_EQ(::truncate(QFile::encodeName(folder.path).constData(), 100LL * 1024 * 1024), 0);
  EXPECT_TRUE(folder.cache.read(now).empty());
  EXPECT_TRUE(folder.cache.write(someRates()).result());
  EXPECT_EQ(folder.cache.read(now), someRates());
  EXPECT_EQ(folder.entries(), QStringList{"rates.json"});
}

// What stands at the path and is no regular file is not waited on and
// never written over: it is not ours.
TEST(RatesCacheFile, WhatCannotBeReadIsLeftAlone) {
  const struct {
    const char* name;
    std::function<void(const QString& path)> make;
    std::function<bool(const QString& path)> unchanged;
  } rows[] = {
      {"Directory", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
       [](const QString& path) { return QFileInfo(path).isDir(); }},
      {"Fifo",
       [](const QString& path) {
         QDir().mkpath(QFileInfo(path).absolutePath());
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
       },
       [](const QString& path) {
         struct stat st {};
         return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CacheFolder folder;
    row.make(folder.path);
    const auto read = readWithin(folder.cache, folder.path, 5s);
    ASSERT_TRUE(read.has_value()) << "read waited on the file";
    EXPECT_TRUE(read->empty());
    EXPECT_FALSE(folder.cache.write(someRates()).result());
    EXPECT_TRUE(row.unchanged(folder.path));
    EXPECT_EQ(folder.entries(), QStringList{"rates.json"});
  }
}

TEST(RatesCacheFile, AFileWithoutReadPermissionIsReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file whatever its mode";
  CacheFolder folder;
  RateTable older;
  older.set("MON", {41.25, 41.25, 41.25, now, RateTimeKind::received, now});
  putFile(folder.path, bytesOf(older));
  ASSERT_EQ(::chmod(QFile::encodeName(folder.path).constData(), 0), 0);
  EXPECT_TRUE(folder.cache.read(now).empty());
  EXPECT_TRUE(folder.cache.write(someRates()).result());
  EXPECT_EQ(folder.cache.read(now), someRates());
}

}  // namespace
}  // namespace orvanta
