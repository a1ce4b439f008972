#include "app/start_up.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace orvanta {

namespace {

constexpr int kStartUpFailed = 1;

// Shared with the watching coroutine, which may outlive the run if
// start-up is still waiting when the loop ends.
struct Watch {
  QCoro::Task<> startUp;
  std::FILE* errors;
  bool failed = false;
};

// Awaits start-up on the loop's behalf. Ending a loop that has not started
// does nothing, so a failure before it starts is also told by `failed`.
QCoro::Task<> endTheRunOnFailure(std::shared_ptr<Watch> watch) {
  std::exception_ptr failure;
  try {
    co_await watch->startUp;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  watch->failed = true;
  std::fputs(startUpFailureLine(failure).c_str(), watch->errors);
  std::fflush(watch->errors);
  QCoreApplication::exit(kStartUpFailed);
}

}  // namespace

std::string startUpFailureLine(const std::exception_ptr& failure) {
  std::string what = "unknown failure";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& known) {
    what = known.what();
  } catch (...) {
  }
  for (char& c : what) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return "orvanta: start-up failed: " + what + "\n";
}

int execAfterStartUp(QCoro::Task<> startUp, std::FILE* errors) {
  auto watch = std::make_shared<Watch>(Watch{std::move(startUp), errors});
  QCoro::Task<> watching = endTheRunOnFailure(watch);
  // Failed before its first wait: the loop never starts, so no window
  // shows at all.
  if (watch->failed) return kStartUpFailed;
  return QCoreApplication::exec();
}

}  // namespace orvanta
