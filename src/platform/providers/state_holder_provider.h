#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/providers/provider_base.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/provider_element.h"

namespace orvanta {

namespace detail {
template <class N>
class StateHolderElement;
}  // namespace detail

// A state holder: `build` gives the first state, and every state it
// publishes after that reaches the watchers, even when nothing in it differs.
template <class S>
class Notifier {
 public:
  virtual ~Notifier() = default;

  virtual S build() = 0;

  const S& state() const { return *_state; }

 protected:
  Notifier() = default;

  void publish(S state) {
    _state = std::make_shared<const S>(std::move(state));
    if (_onChange) _onChange();
  }

  FactoryHandle& handle() { return *_handle; }

 private:
  template <class>
  friend class detail::StateHolderElement;

  void attach(FactoryHandle& handle, std::function<void()> onChange) {
    _handle = &handle;
    _onChange = std::move(onChange);
    _state = std::make_shared<const S>(build());
  }

  FactoryHandle* _handle = nullptr;
  std::function<void()> _onChange;
  std::shared_ptr<const S> _state;
};

namespace detail {

template <class N>
class StateHolderElement final : public SyncElement {
 public:
  using Factory = std::function<std::unique_ptr<N>()>;

  StateHolderElement(ProviderContainer& c, const ProviderBase& p, Factory factory)
      : SyncElement(c, p), _factory(std::move(factory)) {}

  N& notifier(Access access) {
    if (!_notifier) rethrowFailure(access);
    return *_notifier;
  }
  const auto& read(Access access) { return notifier(access).state(); }

 protected:
  void runFactory(FactoryHandle& handle) override {
    _notifier.reset();
    attempt([&] {
      auto notifier = _factory();
      notifier->attach(handle, [this] { notifyChanged(); });
      _notifier = std::move(notifier);
    });
  }

 private:
  Factory _factory;
  std::unique_ptr<N> _notifier;
};

}  // namespace detail

// A provider that holds a notifier N and whose value is N's state S.
template <class N, class S>
class StateHolderProvider final
    : public ProviderOf<detail::StateHolderElement<N>, std::function<std::unique_ptr<N>()>> {
  static_assert(std::is_base_of_v<Notifier<S>, N>, "N must be a Notifier<S>");

 public:
  using ProviderOf<detail::StateHolderElement<N>, std::function<std::unique_ptr<N>()>>::ProviderOf;
};

}  // namespace orvanta
