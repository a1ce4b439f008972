#pragma once

#include <QObject>
#include <unordered_map>

#include "platform/scheduling/scheduler.h"

class QTimer;

namespace orvanta {

// Timers on the Qt event loop of the thread that owns the scheduler.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  TimerId schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
  void cancel(TimerId id) override;

 private:
  QObject _owner;
  std::unordered_map<TimerId, QTimer*> _timers;
  TimerId _next = 1;
};

}  // namespace orvanta
