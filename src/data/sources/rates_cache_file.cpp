#include "data/sources/rates_cache_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <string>

#include "core/files/bounded_read.h"
#include "data/repositories/rates_cache.h"

namespace orvanta {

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
  const BoundedRead file = readBounded(QFile::encodeName(_path).toStdString(), maxFileSize);
  if (file.standing != FileStanding::readable) return {};
  return parseRatesCache(file.bytes, now);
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
    // The file is ours and can be rebuilt: one too long or without read
    // permission goes, so that it does not stop the caching for good. What
    // is not a regular file (a directory, a FIFO) is not ours to remove.
    const QFileInfo standing(path);
    bool ok = !(standing.exists() && !standing.isFile()) && QDir().mkpath(standing.absolutePath());
    if (ok && standingOf(QFile::encodeName(path).toStdString(), maxFileSize) == FileStanding::unreadable) {
      // Removed rather than written over: QSaveFile would give the new file
      // the old one's permissions, which may forbid reading it.
      ok = QFile::remove(path);
    }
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
