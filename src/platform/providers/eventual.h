#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace orvanta {

// A value that arrives later, as its watchers see it at any moment: still
// loading, ready with the value, or failed for good. While a retry is
// pending it is loading and still carries the failure that caused the retry.
// A loading value may carry a value to show until the awaited one arrives.
template <class T>
class Eventual {
 public:
  static Eventual loading(std::exception_ptr lastFailure = nullptr) {
    Eventual v;
    v._failure = std::move(lastFailure);
    return v;
  }
  // Still loading, with a value to show meanwhile (one kept from an
  // earlier run, say).
  static Eventual loadingWith(T value, std::exception_ptr lastFailure = nullptr) {
    Eventual v;
    v._value.emplace(std::move(value));
    v._failure = std::move(lastFailure);
    return v;
  }
  static Eventual ready(T value) {
    Eventual v;
    v._value.emplace(std::move(value));
    v._loading = false;
    return v;
  }
  static Eventual failed(std::exception_ptr failure) {
    Eventual v;
    v._failure = std::move(failure);
    v._loading = false;
    return v;
  }

  bool isLoading() const { return _loading; }
  bool hasValue() const { return _value.has_value(); }
  // Failed for good: not loading and no value.
  bool hasFailed() const { return !_loading && !_value; }

  const T* value() const { return _value ? &*_value : nullptr; }
  // The failure that ended the provider, or the last one while a retry waits.
  const std::exception_ptr& failure() const { return _failure; }

 private:
  Eventual() = default;

  std::optional<T> _value;
  std::exception_ptr _failure;
  bool _loading = true;
};

}  // namespace orvanta
