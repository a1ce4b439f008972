#pragma once

// How the provider container tells failures apart: what it retries, after
// how long, and the failure it hands to the providers that depend on a
// failed one.

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/failures.h"

namespace orvanta {

// A provider failed because a provider it uses failed. That provider has a
// retry of its own; retrying the user as well would multiply the attempts.
class DependencyFailure : public std::runtime_error {
 public:
  DependencyFailure(std::string provider, std::exception_ptr cause)
      : std::runtime_error("dependency " + provider + " failed"), _provider(std::move(provider)),
        _cause(std::move(cause)) {}

  const std::string& provider() const { return _provider; }
  const std::exception_ptr& cause() const { return _cause; }

 private:
  std::string _provider;
  std::exception_ptr _cause;
};

// True for failures that show a defect of the program: ProgramDefect, the
// standard library's logic errors and failed casts or accesses.
bool isProgramDefect(const std::exception_ptr& failure);

// The retry policy of every computation that reaches the outside world
// (the container's providers, the rates' fetches): the n-th retry (from 0)
// waits 200·2^n ms, at most 6400 ms; there are 10 retries.
struct RetryPolicy {
  static constexpr int maxRetries = 10;

  // The delay before retry `retryIndex`, or nothing when none is left.
  static std::optional<std::chrono::milliseconds> delayFor(int retryIndex);
  // Whether a failure may be retried at all.
  static bool isRetryable(const std::exception_ptr& failure);
};

// The retries of one computation under RetryPolicy, counted: the one retry
// loop, which the provider container and the owner of the rates share.
class Retries {
 public:
  // After a failed attempt: the wait before the next one, which counts as
  // a retry; nothing when `failure` stands for good (not retryable, or no
  // retry left).
  std::optional<std::chrono::milliseconds> after(const std::exception_ptr& failure);

 private:
  int _count = 0;
};

}  // namespace orvanta
