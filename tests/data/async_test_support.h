#pragma once

// Running coroutines and the event loop from a test, always with a bound.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvanta::testing {

template <class T>
struct TaskOutcome {
  std::optional<T> value;
  std::exception_ptr failure;
  bool done = false;
  std::chrono::steady_clock::time_point endedAt;
  QEventLoop* loop = nullptr;

  // Rethrows the failure as its own type, for EXPECT_THROW.
  const T& get() const {
    if (failure) std::rethrow_exception(failure);
    return *value;
  }
};

namespace detail {

template <class T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    out->value.emplace(co_await task);
  } catch (...) {
    out->failure = std::current_exception();
  }
  out->endedAt = std::chrono::steady_clock::now();
  out->done = true;
  if (out->loop) out->loop->quit();
}

}  // namespace detail

// Starts watching a task; its outcome fills in as the event loop runs.
template <class T>
std::shared_ptr<TaskOutcome<T>> watchTask(QCoro::Task<T> task) {
  auto out = std::make_shared<TaskOutcome<T>>();
  // Dropping the driver's task detaches it; it still fills `out`.
  detail::drive(std::move(task), out);
  return out;
}

// Runs the event loop until `done` holds or `limit` passes; true if done.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Runs the event loop until the task ends, at most `limit`.
template <class T>
std::shared_ptr<TaskOutcome<T>> runTask(QCoro::Task<T> task, std::chrono::milliseconds limit) {
  auto out = watchTask(std::move(task));
  pumpUntil([&] { return out->done; }, limit);
  return out;
}

}  // namespace orvanta::testing
