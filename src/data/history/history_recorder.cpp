#include "data/history/history_recorder.h"

#include <utility>

namespace orvanta {

HistoryRecorder::HistoryRecorder(QString path, Clock now) : _path(std::move(path)), _now(std::move(now)) {}

void HistoryRecorder::record(const RateTable& received) {
  if (received.empty()) return;
  if (!_history) _history = std::make_unique<RatesHistory>(_path);
  // Not awaited: the write's outcome changes nothing on screen, and a file
  // that cannot be used leaves the history empty.
  (void)_history->record(received, _now());
}

}  // namespace orvanta
