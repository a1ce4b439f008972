#pragma once

// Running a coroutine to its end in a test: at once, for one that fakes
// let finish without an event loop, or within a time on the event loop, for
// one that waits on a real bus or socket.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace orvanta::testing {

namespace detail {

// Awaits `task`, keeps its failure in `failure`, then sets `done` and
// calls `then`.
template <class T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::exception_ptr& failure, bool& done, std::function<void()> then) {
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  done = true;
  if (then) then();
}

}  // namespace detail

// Runs `task` and gives its failure, or null. A task still waiting when
// this returns waited on something no fake releases: a test failure.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  std::exception_ptr failure;
  bool done = false;
  auto awaiting = detail::awaitInto(std::move(task), failure, done, {});
  EXPECT_TRUE(done) << "the task waited on something the fakes never release";
  return failure;
}

// Runs `task`, and the event loop until it ends or `timeout` passes, and
// gives its failure, or null. A task still waiting then is a test failure;
// it is abandoned, and finds what it writes into when it ends still there.
// Whatever the task itself uses must outlive it too.
template <class T>
std::exception_ptr failureOfWithin(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
  struct Outcome {
    std::exception_ptr failure;
    bool done = false;
    QEventLoop* loop = nullptr;
  };
  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  outcome->loop = &loop;
  // The callback holds the outcome for as long as the awaiting coroutine
  // lives, past this call when the task is abandoned.
  auto awaiting = detail::awaitInto(std::move(task), outcome->failure, outcome->done, [outcome] {
    if (outcome->loop) outcome->loop->quit();
  });
  if (!outcome->done) {
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
  }
  outcome->loop = nullptr;
  EXPECT_TRUE(outcome->done) << "the task did not end within " << timeout.count() << " ms";
  return outcome->failure;
}

// Runs `task` as failureOf does and rethrows its failure as its own type,
// for EXPECT_THROW.
template <class T>
void finish(QCoro::Task<T> task) {
  if (auto failure = failureOf(std::move(task))) std::rethrow_exception(failure);
}

}  // namespace orvanta::testing
