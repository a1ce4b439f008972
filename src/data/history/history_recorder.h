#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "data/history/rates_history.h"
#include "domain/repositories/rates_recorder.h"

namespace orvanta {

// Records every fetch's rates into the history file. The history, and so
// its thread and its file, is made at the first rates to record: after the
// first frame, and never in a run that receives none.
class HistoryRecorder final : public RatesRecorder {
 public:
  using Clock = std::function<Rate::Time()>;

  explicit HistoryRecorder(QString path, Clock now = [] { return Rate::Clock::now(); });

  void record(const RateTable& received) override;

  // Made by the first record; nothing before it.
  RatesHistory* history() { return _history.get(); }

 private:
  QString _path;
  Clock _now;
  std::unique_ptr<RatesHistory> _history;
};

}  // namespace orvanta
