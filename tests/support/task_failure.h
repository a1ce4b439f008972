#pragma once

// The one way a test runs a coroutine to its end: at once, for one that
// fakes let finish without an event loop (failureOf, finish), or on the
// event loop within a time, for one that waits on a real bus or socket
// (runTask, failureOfWithin). The event loop is run by QTest::qWaitFor, the
// one way tests wait on it.

#include <QCoro/QCoroTask>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvanta::testing {

// How a task ended, filled in as it runs: its value (nothing for a task of
// void) or its failure, and when.
template <class T>
struct TaskOutcome {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Value> value;
  std::exception_ptr failure;
  bool done = false;
  std::chrono::steady_clock::time_point endedAt;

  // Rethrows the failure as its own type, for EXPECT_THROW.
  const Value& get() const {
    if (failure) std::rethrow_exception(failure);
    return *value;
  }
};

namespace detail {

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value.emplace();
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->failure = std::current_exception();
  }
  out->endedAt = std::chrono::steady_clock::now();
  out->done = true;
}

}  // namespace detail

// Starts a task; its outcome fills in as it runs, whoever runs the event
// loop. Dropping the driver's task detaches it; it still fills the outcome.
template <class T>
std::shared_ptr<TaskOutcome<T>> watchTask(QCoro::Task<T> task) {
  auto out = std::make_shared<TaskOutcome<T>>();
  detail::drive(std::move(task), out);
  return out;
}

// Runs the event loop until the task ends, at most `limit`; the outcome
// says whether it did.
template <class T>
std::shared_ptr<TaskOutcome<T>> runTask(QCoro::Task<T> task, std::chrono::milliseconds limit) {
  auto out = watchTask(std::move(task));
  (void)QTest::qWaitFor([&] { return out->done; }, int(limit.count()));
  return out;
}

// Runs `task` and gives its failure, or null. A task still waiting when
// this returns waited on something no fake releases: a test failure.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  const auto out = watchTask(std::move(task));
  EXPECT_TRUE(out->done) << "the task waited on something the fakes never release";
  return out->failure;
}

// Runs `task`, and the event loop until it ends or `timeout` passes, and
// gives its failure, or null. A task still waiting then is a test failure;
// it is abandoned.
template <class T>
std::exception_ptr failureOfWithin(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
  const auto out = runTask(std::move(task), timeout);
  EXPECT_TRUE(out->done) << "the task did not end within " << timeout.count() << " ms";
  return out->failure;
}

// Runs `task` as failureOf does and rethrows its failure as its own type,
// for EXPECT_THROW.
template <class T>
void finish(QCoro::Task<T> task) {
  if (auto failure = failureOf(std::move(task))) std::rethrow_exception(failure);
}

}  // namespace orvanta::testing
