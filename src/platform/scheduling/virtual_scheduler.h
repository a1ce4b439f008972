#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include "platform/scheduling/scheduler.h"

namespace orvanta {

// A scheduler whose clock only moves when told to. For tests: timers run
// in due order, ties in the order they were scheduled.
class VirtualScheduler final : public Scheduler {
 public:
  TimerId schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
    const TimerId id = _next++;
    _queue.emplace(std::pair{_now + delay, id}, std::move(task));
    return id;
  }

  void cancel(TimerId id) override {
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
      if (it->first.second == id) {
        _queue.erase(it);
        return;
      }
    }
  }

  std::chrono::milliseconds now() const { return _now; }
  std::size_t pending() const { return _queue.size(); }

  // Due time of the next timer, if any.
  std::optional<std::chrono::milliseconds> nextDue() const {
    if (_queue.empty()) return std::nullopt;
    return _queue.begin()->first.first;
  }

  // Moves the clock forward, running every timer that falls due on the way.
  void advanceBy(std::chrono::milliseconds step) { advanceTo(_now + step); }

  void advanceTo(std::chrono::milliseconds target) {
    while (!_queue.empty() && _queue.begin()->first.first <= target) {
      auto node = _queue.extract(_queue.begin());
      _now = node.key().first;
      node.mapped()();
    }
    _now = target;
  }

  // Runs the next timer, moving the clock to its due time.
  bool runNext() {
    if (_queue.empty()) return false;
    advanceTo(_queue.begin()->first.first);
    return true;
  }

 private:
  std::chrono::milliseconds _now{0};
  TimerId _next = 1;
  std::map<std::pair<std::chrono::milliseconds, TimerId>, std::function<void()>> _queue;
};

}  // namespace orvanta
