// Start-up that fails ends the run with one line on standard error and a
// non-zero status, whether it fails before the event loop starts or while
// it runs; start-up that succeeds leaves the run to end as it will.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/start_up.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// What a run wrote to its error stream.
std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[256];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

struct RunOutcome {
  int status = -1;
  std::string errors;
  bool loopRan = false;
};

// Runs the event loop after `startUp` as main does, within a bounded time.
// The loop, if it starts, ends by start-up's failure or else with status 5
// from a later timer.
RunOutcome runWith(const std::function<QCoro::Task<>()>& startUp) {
  RunOutcome run;
  std::FILE* errors = std::tmpfile();
  QTimer ordinaryEnd;
  ordinaryEnd.setSingleShot(true);
  QObject::connect(&ordinaryEnd, &QTimer::timeout, [] { QCoreApplication::exit(5); });
  ordinaryEnd.start(200ms);
  QTimer loopProbe;
  loopProbe.setSingleShot(true);
  QObject::connect(&loopProbe, &QTimer::timeout, [&run] { run.loopRan = true; });
  loopProbe.start(0ms);
  run.status = execAfterStartUp(startUp(), errors);
  run.errors = readAll(errors);
  std::fclose(errors);
  return run;
}

QCoro::Task<> failsAtOnce() {
  throw std::runtime_error("no display");
  co_return;
}

QCoro::Task<> failsLater() {
  co_await QCoro::sleepFor(1ms);
  throw std::logic_error("mounting the panel failed");
}

QCoro::Task<> failsLaterWithSomethingElse() {
  co_await QCoro::sleepFor(1ms);
  throw 7;
}

QCoro::Task<> failsLaterOverTwoLines() {
  co_await QCoro::sleepFor(1ms);
  throw std::runtime_error("first line\nsecond line");
}

QCoro::Task<> succeedsLater() { co_await QCoro::sleepFor(1ms); }

TEST(StartUp, AFailureEndsTheRunWithOneLineAndStatusOne) {
  const struct {
    const char* name;
    QCoro::Task<> (*startUp)();
    const char* line;
    bool loopRuns;
  } cases[] = {
      {"before the loop starts", failsAtOnce, "orvanta: start-up failed: no display\n", false},
      {"while the loop runs", failsLater, "orvanta: start-up failed: mounting the panel failed\n", true},
      {"not a standard exception", failsLaterWithSomethingElse, "orvanta: start-up failed: unknown failure\n", true},
      {"text over two lines", failsLaterOverTwoLines, "orvanta: start-up failed: first line second line\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome run = runWith(c.startUp);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, c.line);
    EXPECT_EQ(run.loopRan, c.loopRuns);
  }
}

TEST(StartUp, ASuccessfulStartUpLeavesTheRunToItsOwnEnd) {
  const RunOutcome run = runWith(succeedsLater);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
