#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "data/history/rates_history.h"
#include "domain/repositories/rates_recorder.h"

namespace orvanta {

// The run's history file: records every fetch's rates into it, and hands
// it to whoever asks it about the rates on screen. The history, and so its
// thread and its file, is made at its first use (opened(), or the first
// rates to record): after the panel's first frame, and never in a run that
// neither asks nor receives.
class HistoryRecorder final : public RatesRecorder {
 public:
  using Clock = std::function<Rate::Time()>;

  explicit HistoryRecorder(QString path, Clock now = [] { return Rate::Clock::now(); },
                           HistoryDatabase::Options options = {});

  void record(const RateTable& received) override;

  // The history, made now if it is not yet; its file is opened on its own
  // thread, so this returns at once.
  RatesHistory& opened();
  // The history once made; nothing before.
  RatesHistory* history() { return _history.get(); }

 private:
  QString _path;
  Clock _now;
  HistoryDatabase::Options _options;
  std::unique_ptr<RatesHistory> _history;
};

}  // namespace orvanta
