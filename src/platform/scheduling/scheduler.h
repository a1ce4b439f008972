#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace orvanta {

// One-shot timers on the program's event loop. Everything that waits a
// fixed time (retry delays, the copied mark) goes through this, so tests
// can run whole schedules in virtual time.
class Scheduler {
 public:
  using TimerId = std::uint64_t;

  virtual ~Scheduler() = default;

  // Runs `task` once after `delay`; the id cancels it until it has run.
  // A task that throws ends there (the real scheduler's tasks run from the
  // event loop); the virtual one lets it reach the test that moved time.
  virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Cancelling a timer that already ran or was cancelled does nothing.
  virtual void cancel(TimerId id) = 0;
};

}  // namespace orvanta
