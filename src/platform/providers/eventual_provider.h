#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/providers/eventual.h"
#include "platform/providers/provider_base.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/provider_element.h"

namespace orvanta {

namespace detail {

template <class T>
class EventualElement final : public Element {
 public:
  using Factory = std::function<QCoro::Task<T>(FactoryHandle&)>;

  EventualElement(ProviderContainer& c, const ProviderBase& p, Factory factory)
      : Element(c, p), _factory(std::move(factory)) {}

  // Loading, ready or failed, whoever asks.
  const Eventual<T>& read(Access) const { return _state; }

 protected:
  void runFactory(FactoryHandle& handle) override {
    const std::uint64_t attempt = ++_attempt;
    if (!_state.isLoading()) _state = Eventual<T>::loading();
    std::optional<QCoro::Task<T>> task;
    try {
      task.emplace(_factory(handle));
    } catch (...) {
      handleFailure(std::current_exception());
      return;
    }
    // Not awaited: the attempt reports back to the element only if the
    // container still exists by then, and only while it is the current one.
    QCoro::connect(outcomeOf(std::move(*task)), &container().context(), [this, attempt](Outcome outcome) {
      if (isDisposed() || _attempt != attempt) return;
      settle(std::move(outcome));
    });
  }
  void enterRetryPending(std::exception_ptr failure) override { _state = Eventual<T>::loading(std::move(failure)); }
  void enterFailed(std::exception_ptr failure) override { _state = Eventual<T>::failed(std::move(failure)); }

 private:
  // How an attempt ended: its value, or its failure of whatever type.
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
  };

  static QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task) {
    Outcome outcome;
    try {
      outcome.value.emplace(co_await task);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    co_return outcome;
  }

  void settle(Outcome outcome) {
    try {
      if (outcome.value) {
        _state = Eventual<T>::ready(std::move(*outcome.value));
        notifyChanged();
      } else {
        handleFailure(outcome.failure);
      }
    } catch (...) {
      // A watcher's failure. Nobody awaits the attempt, so here is its
      // edge: the value stands and every other watcher has heard of it.
    }
  }

  Factory _factory;
  Eventual<T> _state = Eventual<T>::loading();
  std::uint64_t _attempt = 0;
};

}  // namespace detail

// A provider whose value arrives later: loading, then ready or failed.
// A failed attempt is retried under the container's policy, staying
// loading meanwhile.
template <class T>
class EventualProvider final
    : public ProviderOf<detail::EventualElement<T>, std::function<QCoro::Task<T>(FactoryHandle&)>> {
 public:
  using ProviderOf<detail::EventualElement<T>, std::function<QCoro::Task<T>(FactoryHandle&)>>::ProviderOf;
};

}  // namespace orvanta
