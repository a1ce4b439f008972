#pragma once

// Running a coroutine that fakes let finish at once, without an event loop.

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <utility>

namespace orvanta::testing {

// Runs `task` and gives its failure, or null. A task still waiting when
// this returns waited on something no fake releases: a test failure.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  std::exception_ptr failure;
  bool done = false;
  auto await = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  };
  auto awaiting = await();
  EXPECT_TRUE(done) << "the task waited on something the fakes never release";
  return failure;
}

// Runs `task` as failureOf does and rethrows its failure as its own type,
// for EXPECT_THROW.
template <class T>
void finish(QCoro::Task<T> task) {
  if (auto failure = failureOf(std::move(task))) std::rethrow_exception(failure);
}

}  // namespace orvanta::testing
