/*
 * Tells failures apart by rethrowing them and matching their type, and turns a count of past
 * retries into the next delay. Retries::after asks isRetryable first and delayFor second, and
 * counts only when a delay comes back, so a failure that stands for good uses up no retry.
 */
#include "platform/providers/retry_policy.h"

#include <any>
#include <functional>
#include <new>
#include <optional>
#include <typeinfo>
#include <variant>

namespace orvanta {

namespace {

// Whether `failure` is of one of the kinds, or derives from one.
template <class Kind, class... More>
bool isOneOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Kind&) {
    return true;
  } catch (...) {
    if constexpr (sizeof...(More) > 0) {
      return isOneOf<More...>(failure);
    } else {
      return false;
    }
  }
}

}  // namespace

// Null is no defect; it is tested first because rethrow_exception needs a non-null pointer.
bool isProgramDefect(const std::exception_ptr& failure) {
  // std::logic_error covers ProgramDefect and the standard library's own.
  return failure && isOneOf<std::logic_error, std::bad_cast, std::bad_typeid, std::bad_optional_access,
                            std::bad_variant_access, std::bad_function_call>(failure);
}

std::optional<std::chrono::milliseconds> RetryPolicy::delayFor(int retryIndex) {
  if (retryIndex < 0 || retryIndex >= maxRetries) return std::nullopt;
  constexpr long long cap = 6400;
  // Retry 0 waits 200 ms and retry 4 waits 3200; from 5 on the cap stands in for the shift, which
  // keeps the shift small.
  const long long delay = retryIndex >= 5 ? cap : 200LL << retryIndex;
  return std::chrono::milliseconds(delay < cap ? delay : cap);
}

bool RetryPolicy::isRetryable(const std::exception_ptr& failure) {
  return !isProgramDefect(failure) && !isOneOf<DependencyFailure>(failure);
}

std::optional<std::chrono::milliseconds> Retries::after(const std::exception_ptr& failure) {
  const auto delay = RetryPolicy::isRetryable(failure) ? RetryPolicy::delayFor(_count) : std::nullopt;
  if (delay) ++_count;
  return delay;
}

}  // namespace orvanta
