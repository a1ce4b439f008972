#include "data/sources/rates_cache_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThreadPool>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "data/repositories/rates_cache.h"

namespace orvanta {

namespace {

enum class Standing { missing, unreadable, readable };

struct FileRead {
  Standing standing;
  QByteArray bytes;
};

// What stands at `path` and, when `wantBytes`, its bytes, without ever
// waiting: the open does not block on a FIFO, and anything but a regular
// file no longer than the limit is unreadable before a byte is read.
FileRead probe(const QString& path, bool wantBytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? Standing::missing : Standing::unreadable, {}};
  const auto closeIt = qScopeGuard([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > RatesCacheFile::maxFileSize)
    return {Standing::unreadable, {}};
  if (!wantBytes) return {Standing::readable, {}};
  // One byte over the limit tells a file that grew since fstat.
  QByteArray bytes(qsizetype(RatesCacheFile::maxFileSize) + 1, Qt::Uninitialized);
  qsizetype used = 0;
  while (used < bytes.size()) {
    const auto n = ::read(fd, bytes.data() + used, std::size_t(bytes.size() - used));
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Standing::unreadable, {}};
    used += n;
  }
  if (used > RatesCacheFile::maxFileSize) return {Standing::unreadable, {}};
  bytes.truncate(used);
  return {Standing::readable, std::move(bytes)};
}

}  // namespace

struct RatesCacheFile::Writer {
  // One thread, so that the files reach the disk in the order written.
  QThreadPool pool;
};

QString RatesCacheFile::defaultPath() {
  // Named here rather than through QStandardPaths: its cache location
  // carries the application's name, which is not this folder's.
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/orvanta/rates.json");
}

RatesCacheFile::RatesCacheFile(QString path) : _path(std::move(path)), _writer(std::make_unique<Writer>()) {
  _writer->pool.setMaxThreadCount(1);
  // A write every few minutes at most: the thread ends with its last write
  // rather than lingering.
  _writer->pool.setExpiryTimeout(0);
}

RatesCacheFile::~RatesCacheFile() { waitForWritten(); }

RateTable RatesCacheFile::read(Rate::Time now) const {
  const FileRead file = probe(_path, true);
  if (file.standing != Standing::readable) return {};
  return parseRatesCache(std::string_view(file.bytes.constData(), std::size_t(file.bytes.size())), now);
}

QFuture<bool> RatesCacheFile::write(const RateTable& rates) {
  bool anyStorable = false;
  for (const auto& [code, rate] : rates.entries()) anyStorable = anyStorable || isStorableRate(code, rate);
  if (!anyStorable) return QtFuture::makeReadyFuture(false);
  // Made here, on the caller's thread; only the disk work moves out.
  std::string bytes = serializeRatesCache(rates);
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> future = promise->future();
  promise->start();
  _writer->pool.start([path = _path, bytes = std::move(bytes), promise] {
    bool ok = probe(path, false).standing != Standing::unreadable && QDir().mkpath(QFileInfo(path).absolutePath());
    if (ok) {
      // QSaveFile writes a temporary file beside the old one and renames
      // it over only once every byte is written and flushed: a crash at
      // any moment leaves the old file or the new one, never a part.
      QSaveFile file(path);
      ok = file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
           file.commit();
    }
    promise->addResult(ok);
    promise->finish();
  });
  return future;
}

void RatesCacheFile::waitForWritten() { _writer->pool.waitForDone(); }

}  // namespace orvanta
