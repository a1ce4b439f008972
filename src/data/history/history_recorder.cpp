#include "data/history/history_recorder.h"

#include <utility>

namespace orvanta {

HistoryRecorder::HistoryRecorder(QString path, Clock now, HistoryDatabase::Options options)
    : _path(std::move(path)), _now(std::move(now)), _options(options) {}

RatesHistory& HistoryRecorder::opened() {
  if (!_history) _history = std::make_unique<RatesHistory>(_path, _options);
  return *_history;
}

void HistoryRecorder::record(const RateTable& received) {
  if (received.empty()) return;
  // Not awaited: the write's outcome changes nothing on screen, and a file
  // that cannot be used leaves the history empty.
  (void)opened().record(received, _now());
}

}  // namespace orvanta
