#pragma once

// The last known rates, kept between runs in one small file, so that a
// start without network (or before the first answer) can show them at once.
//
// How it is meant to be used, all from the user-interface thread:
//   - One RatesCacheFile for the run, made with defaultPath().
//   - At start-up, before the panel's first frame: read(now). It returns
//     at once, whatever stands at the path; the rates it gives are those
//     received less than keptRateMaxAge before `now` (rate_ages.h), each
//     with its own time and receipt, ready for the panel's rows. The rule
//     for showing them later on, as they age, is isShowableKeptRate.
//   - After every fetch that brought at least one rate: write(the rates on
//     screen, with their times). It returns at once; the file is replaced
//     atomically on a thread of its own, in the order the writes were made.
//     A keystroke never waits on it.
//   - Nothing else: the file is deleted only when write() replaces one it
//     cannot use, and a failed write changes nothing else.

#include <QFuture>
#include <QString>

#include <memory>

#include "domain/entities/rates_snapshot.h"

namespace orvanta {

class RatesCacheFile {
 public:
  // The longest file taken: the rates of six currencies take well under a
  // kilobyte. A longer one is not read, and the next write replaces it.
  static constexpr qint64 maxFileSize = 64 * 1024;

  // $XDG_CACHE_HOME/orvanta/rates.json, or ~/.cache/orvanta/rates.json when
  // XDG_CACHE_HOME is unset, empty or not an absolute path.
  static QString defaultPath();

  explicit RatesCacheFile(QString path);
  // Waits for the writes still under way.
  ~RatesCacheFile();
  RatesCacheFile(const RatesCacheFile&) = delete;
  RatesCacheFile& operator=(const RatesCacheFile&) = delete;

  // The rates in the file that may be shown at `now` (parseRatesCache).
  // Nothing when the file is missing, empty, damaged, of another version,
  // or unreadable: not a regular file (a directory, a FIFO: never waited
  // on), no permission, longer than maxFileSize (not read past the size
  // check). Never touches the file.
  RateTable read(Rate::Time now) const;

  // Replaces the file with `rates` (serializeRatesCache) in the
  // background, creating its folder if need be; completes with true once
  // the new file is in place. A file written in part never shows: the old
  // one stays until the new one is whole. A regular file that read()
  // cannot use (too long, no permission to read) is removed first: the
  // cache is ours and can be rebuilt. Completes with false, changing
  // nothing, when `rates` holds no rate the file can keep (a file of rates
  // is never replaced by an empty one), when what stands at the path is
  // not a regular file (a directory, a FIFO: not ours, and left alone), or
  // when the write fails.
  QFuture<bool> write(const RateTable& rates);

  // Blocks until every write started so far has finished.
  void waitForWritten();

  const QString& path() const { return _path; }

 private:
  struct Writer;
  QString _path;
  std::unique_ptr<Writer> _writer;
};

}  // namespace orvanta
