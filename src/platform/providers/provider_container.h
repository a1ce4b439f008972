#pragma once

// A small typed provider container: named values computed on first use and
// kept, which other providers watch (and are computed again when they
// change) or read once, a failed computation retried under RetryPolicy.
// The kinds of provider are in provider.h and state_holder_provider.h.
//
//   inline const Provider<int> answerProvider{"answer", [](FactoryHandle&) { return 42; }};
//   ProviderContainer container(scheduler);
//   int v = container.read(answerProvider);

#include <QObject>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/providers/factory_handle.h"
#include "platform/providers/provider_base.h"
#include "platform/providers/provider_element.h"
#include "platform/providers/subscription.h"
#include "platform/scheduling/scheduler.h"

namespace orvanta {

class ProviderContainer {
 public:
  explicit ProviderContainer(Scheduler& scheduler, std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The provider's current value, computing it on first use.
  template <class P>
  decltype(auto) read(const P& provider) {
    return elementOf(provider).read(detail::Access::fromOutside);
  }

  // Calls `onChange` every time the provider's value changes, for as long
  // as the subscription lives. Computes the provider on first use.
  template <class P>
  Subscription listen(const P& provider, std::function<void()> onChange) {
    auto& element = elementOf(provider);
    return Subscription(&_context, &element, element.addListener(std::move(onChange)));
  }

  // The state holder behind a notifier provider.
  template <class P>
  auto& notifier(const P& provider) {
    return elementOf(provider).notifier(detail::Access::fromOutside);
  }

  // Runs every disposal action, newest provider first. Later use is a defect.
  void dispose();

  Scheduler& scheduler() { return _scheduler; }
  // Lives exactly as long as the container: whatever may outlive it (a
  // subscription, a result or a retry still on its way) holds a QPointer
  // to this and checks it before touching the container.
  QObject& context() { return _context; }

  template <class P>
  typename P::ElementType& elementOf(const P& provider) {
    return static_cast<typename P::ElementType&>(element(provider));
  }

 private:
  detail::Element& element(const ProviderBase& provider);

  Scheduler& _scheduler;
  std::vector<Override> _overrides;
  std::unordered_map<const ProviderBase*, std::unique_ptr<detail::Element>> _elements;
  std::vector<detail::Element*> _creationOrder;
  QObject _context;
  bool _disposed = false;
};

template <class P>
decltype(auto) FactoryHandle::watch(const P& provider) {
  auto& dependency = _self.container().elementOf(provider);
  dependency.addDependent(_self);
  return dependency.read(detail::Access::fromProvider);
}

template <class P>
decltype(auto) FactoryHandle::read(const P& provider) {
  return _self.container().elementOf(provider).read(detail::Access::fromProvider);
}

template <class P>
Subscription FactoryHandle::listen(const P& provider, std::function<void()> onChange) {
  return _self.container().listen(provider, std::move(onChange));
}

inline Scheduler& FactoryHandle::scheduler() { return _self.container().scheduler(); }

}  // namespace orvanta
