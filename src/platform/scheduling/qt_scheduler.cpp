#include "platform/scheduling/qt_scheduler.h"

#include <QTimer>

namespace orvanta {

QtScheduler::QtScheduler() = default;

// The timers are children of _owner and go with it.
QtScheduler::~QtScheduler() = default;

Scheduler::TimerId QtScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> task) {
  const TimerId id = _next++;
  auto* timer = new QTimer(&_owner);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, &_owner, [this, id, timer, task = std::move(task)] {
    _timers.erase(id);
    timer->deleteLater();
    try {
      task();
    } catch (...) {
      // The event loop's edge: a failure must not unwind through Qt. The
      // task's own work has done what it could; the loop goes on.
    }
  });
  _timers.emplace(id, timer);
  timer->start(delay);
  return id;
}

void QtScheduler::cancel(TimerId id) {
  auto it = _timers.find(id);
  if (it == _timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  _timers.erase(it);
}

}  // namespace orvanta
