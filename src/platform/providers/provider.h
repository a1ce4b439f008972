#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/providers/provider_base.h"
#include "platform/providers/provider_container.h"
#include "platform/providers/provider_element.h"

namespace orvanta {

namespace detail {

template <class T>
class ValueElement final : public SyncElement {
 public:
  using Factory = std::function<T(FactoryHandle&)>;

  ValueElement(ProviderContainer& c, const ProviderBase& p, Factory factory)
      : SyncElement(c, p), _factory(std::move(factory)) {}

  const T& read(Access access) const {
    if (!_value) rethrowFailure(access);
    return *_value;
  }

 protected:
  void runFactory(FactoryHandle& handle) override {
    _value.reset();
    attempt([&] { _value.emplace(_factory(handle)); });
  }

 private:
  Factory _factory;
  std::optional<T> _value;
};

}  // namespace detail

// A provider of a plain value, computed synchronously; a failed
// computation is retried under the container's policy.
template <class T>
class Provider final : public ProviderOf<detail::ValueElement<T>, std::function<T(FactoryHandle&)>> {
 public:
  using ProviderOf<detail::ValueElement<T>, std::function<T(FactoryHandle&)>>::ProviderOf;

  // For a container in which this provider always gives `value`.
  Override fixedTo(T value) const {
    return this->replacedBy([value = std::move(value)](FactoryHandle&) { return value; });
  }
};

}  // namespace orvanta
