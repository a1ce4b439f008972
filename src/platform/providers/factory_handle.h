#pragma once

#include <functional>

namespace orvanta {

class Scheduler;
class Subscription;

namespace detail {

// Who asks for a value: a failed provider reads as a DependencyFailure to
// other providers and as its own failure to everyone else.
enum class Access { fromProvider, fromOutside };

class Element;

}  // namespace detail

// Handed to every factory: the way to reach other providers and to register
// what must happen when this provider is torn down or computed again. Its
// templates are defined in provider_container.h.
class FactoryHandle {
 public:
  explicit FactoryHandle(detail::Element& self) : _self(self) {}
  FactoryHandle(const FactoryHandle&) = delete;
  FactoryHandle& operator=(const FactoryHandle&) = delete;

  // The provider's value; this provider is computed again when it changes.
  template <class P>
  decltype(auto) watch(const P& provider);
  // The provider's current value, without watching it.
  template <class P>
  decltype(auto) read(const P& provider);
  // Calls `onChange` every time the provider's value changes, for as long
  // as the subscription lives, without this provider being computed again:
  // for a notifier that follows another value and keeps its own state.
  template <class P>
  Subscription listen(const P& provider, std::function<void()> onChange);
  // Runs when this provider is disposed or about to be computed again.
  void onDispose(std::function<void()> action);
  // The container's scheduler: what a provider that waits waits on.
  Scheduler& scheduler();

 private:
  detail::Element& _self;
};

}  // namespace orvanta
