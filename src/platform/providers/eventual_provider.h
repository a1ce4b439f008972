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
    // Not awaited: the attempt reports back through the element, if the
    // container and this attempt are both still current by then.
    settle(aliveToken(), this, attempt, std::move(*task));
  }
  void enterRetryPending(std::exception_ptr failure) override { _state = Eventual<T>::loading(std::move(failure)); }
  void enterFailed(std::exception_ptr failure) override { _state = Eventual<T>::failed(std::move(failure)); }

 private:
  static QCoro::Task<void> settle(std::weak_ptr<void> alive, EventualElement* self, std::uint64_t attempt,
                                  QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    try {
      value.emplace(co_await task);
    } catch (...) {
      failure = std::current_exception();
    }
    if (alive.expired() || self->isDisposed() || self->_attempt != attempt) co_return;
    try {
      if (value) {
        self->_state = Eventual<T>::ready(std::move(*value));
        self->notifyChanged();
      } else {
        self->handleFailure(failure);
      }
    } catch (...) {
      // A watcher's failure. Nobody awaits this coroutine, so here is its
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
