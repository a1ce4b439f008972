#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace orvanta {

// The state of an asynchronous provider as its watchers see it: loading,
// a value, or a failure. While a retry is pending it is loading and still
// carries the failure that caused the retry.
template <class T>
class AsyncValue {
 public:
  static AsyncValue loading(std::exception_ptr lastFailure = nullptr) {
    AsyncValue v;
    v._failure = std::move(lastFailure);
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v._value.emplace(std::move(value));
    v._loading = false;
    return v;
  }
  static AsyncValue failure(std::exception_ptr failure) {
    AsyncValue v;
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
  AsyncValue() = default;

  std::optional<T> _value;
  std::exception_ptr _failure;
  bool _loading = true;
};

}  // namespace orvanta
