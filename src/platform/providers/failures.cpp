/*
 * Sorts failures for the retry policy by rethrowing the exception_ptr and matching its type, and
 * works out how long each retry waits.
 */
#include "platform/providers/failures.h"

#include <any>
#include <functional>
#include <new>
#include <optional>
#include <typeinfo>
#include <variant>

namespace orvanta {

bool isProgramDefect(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::logic_error&) {
    return true;
  } catch (const std::bad_cast&) {
    return true;
  } catch (const std::bad_typeid&) {
    return true;
  } catch (const std::bad_optional_access&) {
    return true;
  } catch (const std::bad_variant_access&) {
    return true;
  } catch (const std::bad_function_call&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<std::chrono::milliseconds> RetryPolicy::delayFor(int retryIndex) {
  if (retryIndex < 0 || retryIndex >= maxRetries) return std::nullopt;
  constexpr long long cap = 6400;
  // Doubles from 200 ms: index 0 gives 200, 4 gives 3200, and 5 or more takes the cap without a
  // shift that could overflow.
  const long long delay = retryIndex >= 5 ? cap : 200LL << retryIndex;
  return std::chrono::milliseconds(delay < cap ? delay : cap);
}

bool RetryPolicy::isRetryable(const std::exception_ptr& failure) {
  if (isProgramDefect(failure)) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const DependencyFailure&) {
    // A failed dependency is retried by its own element, whose change rebuilds the providers
    // watching it.
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace orvanta
