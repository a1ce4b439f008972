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
    task();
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
