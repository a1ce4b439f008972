#pragma once

// A small typed provider container: named values computed on first use and
// kept, which other providers watch (and are computed again when they
// change) or read once, plus asynchronous values with a retry policy.
//
//   inline const Provider<int> answerProvider{"answer", [](Ref&) { return 42; }};
//   ProviderContainer container(scheduler);
//   int v = container.read(answerProvider);

#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/providers/async_value.h"
#include "platform/providers/failures.h"
#include "platform/scheduling/scheduler.h"

namespace orvanta {

class ProviderContainer;
class ProviderBase;
class Ref;

namespace detail {

// Who asks for a value: a failed provider reads as a DependencyFailure to
// other providers and as its own failure to everyone else.
enum class Access { fromProvider, fromOutside };

class Element;

}  // namespace detail

// Handed to every factory: the way to reach other providers and to register
// what must happen when this provider is torn down or computed again.
class Ref {
 public:
  explicit Ref(detail::Element& self) : _self(self) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // The provider's value; this provider is computed again when it changes.
  template <class P>
  decltype(auto) watch(const P& provider);
  // The provider's current value, without watching it.
  template <class P>
  decltype(auto) read(const P& provider);
  // Runs when this provider is disposed or about to be computed again.
  void onDispose(std::function<void()> action);

 private:
  detail::Element& _self;
};

namespace detail {

// The state of one provider inside one container.
class Element {
 public:
  Element(ProviderContainer& container, const ProviderBase& provider);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const ProviderBase& provider() const { return _provider; }
  ProviderContainer& container() { return _container; }
  bool isBuilding() const { return _building; }

  void ensureBuilt();
  void dispose();

  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);
  void addDependent(Element& dependent);
  void addDisposer(std::function<void()> action) { _disposers.push_back(std::move(action)); }

  int retryCount() const { return _retryCount; }

 protected:
  // Runs the factory and sets the state; a failure goes to handleFailure.
  virtual void runFactory(Ref& ref) = 0;
  // State while a retry of `failure` waits.
  virtual void enterRetryPending(std::exception_ptr failure) = 0;
  // State once `failure` stands for good.
  virtual void enterFailed(std::exception_ptr failure) = 0;

  // Tells listeners and dependents that the value changed.
  void notifyChanged();
  // Applies the retry policy to a failed computation.
  void handleFailure(std::exception_ptr failure);
  void rebuild();
  bool isDisposed() const { return _disposed; }
  std::weak_ptr<void> aliveToken() const;

  Ref _ref{*this};

 private:
  void runDisposers();
  void build();

  ProviderContainer& _container;
  const ProviderBase& _provider;
  std::vector<std::function<void()>> _disposers;
  std::vector<Element*> _dependents;
  std::map<std::uint64_t, std::function<void()>> _listeners;
  std::uint64_t _nextListener = 1;
  std::optional<Scheduler::TimerId> _retryTimer;
  int _retryCount = 0;
  bool _built = false;
  bool _building = false;
  bool _disposed = false;
};

}  // namespace detail

// Replaces one provider's factory for a whole container.
struct Override {
  const ProviderBase* provider;
  std::function<std::unique_ptr<detail::Element>(ProviderContainer&)> makeElement;
};

class ProviderBase {
 public:
  explicit ProviderBase(std::string name) : _name(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const std::string& name() const { return _name; }
  virtual std::unique_ptr<detail::Element> makeElement(ProviderContainer& container) const = 0;

 private:
  std::string _name;
};

// Keeps a listener registered until it is destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<void> alive, detail::Element* element, std::uint64_t id)
      : _alive(std::move(alive)), _element(element), _id(id) {}
  Subscription(Subscription&& other) noexcept { *this = std::move(other); }
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _alive = std::move(other._alive);
      _element = std::exchange(other._element, nullptr);
      _id = other._id;
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (_element && !_alive.expired()) _element->removeListener(_id);
    _element = nullptr;
  }

 private:
  std::weak_ptr<void> _alive;
  detail::Element* _element = nullptr;
  std::uint64_t _id = 0;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(Scheduler& scheduler, std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The provider's current value, computing it on first use.
  template <class P>
  decltype(auto) read(const P& provider) {
    return provider.valueIn(elementOf(provider), detail::Access::fromOutside);
  }

  // Calls `onChange` every time the provider's value changes, for as long
  // as the subscription lives. Computes the provider on first use.
  template <class P>
  Subscription listen(const P& provider, std::function<void()> onChange) {
    auto& element = elementOf(provider);
    return Subscription(_alive, &element, element.addListener(std::move(onChange)));
  }

  // The state holder behind a notifier provider.
  template <class P>
  auto& notifier(const P& provider) {
    return provider.notifierIn(elementOf(provider));
  }

  // Runs every disposal action, newest provider first. Later use is a defect.
  void dispose();

  Scheduler& scheduler() { return _scheduler; }
  std::weak_ptr<void> aliveToken() const { return _alive; }

  template <class P>
  auto& elementOf(const P& provider) {
    return static_cast<typename P::ElementType&>(element(provider));
  }

 private:
  detail::Element& element(const ProviderBase& provider);

  Scheduler& _scheduler;
  std::vector<Override> _overrides;
  std::unordered_map<const ProviderBase*, std::unique_ptr<detail::Element>> _elements;
  std::vector<detail::Element*> _creationOrder;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
  bool _disposed = false;
};

namespace detail {

// What the synchronous elements share: a failure kept until the next build,
// which reads rethrow.
class SyncElement : public Element {
 public:
  using Element::Element;

 protected:
  [[noreturn]] void rethrowFailure(Access access) const {
    if (access == Access::fromProvider) throw DependencyFailure(provider().name(), _failure);
    std::rethrow_exception(_failure);
  }
  void enterRetryPending(std::exception_ptr failure) override { _failure = std::move(failure); }
  void enterFailed(std::exception_ptr failure) override { _failure = std::move(failure); }
  void clearFailure() { _failure = nullptr; }

 private:
  std::exception_ptr _failure;
};

template <class E, class Factory>
Override overrideOf(const ProviderBase& provider, Factory factory) {
  return Override{&provider, [&provider, factory = std::move(factory)](ProviderContainer& c) {
                    return std::unique_ptr<Element>(std::make_unique<E>(c, provider, factory));
                  }};
}

}  // namespace detail

// ---------------------------------------------------------------------------
// A provider of a plain value, computed synchronously.

template <class T>
class Provider final : public ProviderBase {
 public:
  using Factory = std::function<T(Ref&)>;

  class ElementType final : public detail::SyncElement {
   public:
    ElementType(ProviderContainer& c, const ProviderBase& p, Factory factory)
        : SyncElement(c, p), _factory(std::move(factory)) {}

    const T& value(detail::Access access) {
      if (!_value) rethrowFailure(access);
      return *_value;
    }

   protected:
    void runFactory(Ref& ref) override {
      _value.reset();
      try {
        _value.emplace(_factory(ref));
        clearFailure();
      } catch (...) {
        handleFailure(std::current_exception());
      }
    }

   private:
    Factory _factory;
    std::optional<T> _value;
  };

  Provider(std::string name, Factory factory) : ProviderBase(std::move(name)), _factory(std::move(factory)) {}

  std::unique_ptr<detail::Element> makeElement(ProviderContainer& c) const override {
    return std::make_unique<ElementType>(c, *this, _factory);
  }

  Override overrideWith(Factory factory) const {
    return detail::overrideOf<ElementType>(*this, std::move(factory));
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value = std::move(value)](Ref&) { return value; });
  }

  const T& valueIn(ElementType& element, detail::Access access) const { return element.value(access); }

 private:
  Factory _factory;
};

// ---------------------------------------------------------------------------
// A provider whose value arrives later: loading, then a value or a failure.

template <class T>
class FutureProvider final : public ProviderBase {
 public:
  using Factory = std::function<QCoro::Task<T>(Ref&)>;

  class ElementType final : public detail::Element {
   public:
    ElementType(ProviderContainer& c, const ProviderBase& p, Factory factory)
        : Element(c, p), _factory(std::move(factory)) {}

    const AsyncValue<T>& value() const { return _state; }

   protected:
    void runFactory(Ref& ref) override {
      const std::uint64_t attempt = ++_attempt;
      if (!_state.isLoading()) _state = AsyncValue<T>::loading();
      std::optional<QCoro::Task<T>> task;
      try {
        task.emplace(_factory(ref));
      } catch (...) {
        handleFailure(std::current_exception());
        return;
      }
      // Not awaited: the attempt reports back through the element, if the
      // container and this attempt are both still current by then.
      settle(aliveToken(), this, attempt, std::move(*task));
    }
    void enterRetryPending(std::exception_ptr failure) override {
      _state = AsyncValue<T>::loading(std::move(failure));
    }
    void enterFailed(std::exception_ptr failure) override { _state = AsyncValue<T>::failure(std::move(failure)); }

   private:
    static QCoro::Task<void> settle(std::weak_ptr<void> alive, ElementType* self, std::uint64_t attempt,
                                    QCoro::Task<T> task) {
      std::optional<T> value;
      std::exception_ptr failure;
      try {
        value.emplace(co_await task);
      } catch (...) {
        failure = std::current_exception();
      }
      if (alive.expired() || self->isDisposed() || self->_attempt != attempt) co_return;
      if (value) {
        self->_state = AsyncValue<T>::data(std::move(*value));
        self->notifyChanged();
      } else {
        self->handleFailure(failure);
      }
    }

    Factory _factory;
    AsyncValue<T> _state = AsyncValue<T>::loading();
    std::uint64_t _attempt = 0;
  };

  FutureProvider(std::string name, Factory factory)
      : ProviderBase(std::move(name)), _factory(std::move(factory)) {}

  std::unique_ptr<detail::Element> makeElement(ProviderContainer& c) const override {
    return std::make_unique<ElementType>(c, *this, _factory);
  }

  Override overrideWith(Factory factory) const {
    return detail::overrideOf<ElementType>(*this, std::move(factory));
  }

  const AsyncValue<T>& valueIn(ElementType& element, detail::Access) const { return element.value(); }

 private:
  Factory _factory;
};

// ---------------------------------------------------------------------------
// A state holder: `build` gives the first state, every assignment of a new
// state notifies the watchers, even when nothing in it differs.

template <class S>
class Notifier {
 public:
  virtual ~Notifier() = default;

  virtual S build() = 0;

  const S& state() const { return *_state; }

 protected:
  Notifier() = default;

  void setState(S state) {
    _state = std::make_shared<const S>(std::move(state));
    if (_onChange) _onChange();
  }

  Ref& ref() { return *_ref; }

 private:
  template <class, class>
  friend class NotifierProvider;

  void attach(Ref& ref, std::function<void()> onChange) {
    _ref = &ref;
    _onChange = std::move(onChange);
    _state = std::make_shared<const S>(build());
  }

  Ref* _ref = nullptr;
  std::function<void()> _onChange;
  std::shared_ptr<const S> _state;
};

template <class N, class S>
class NotifierProvider final : public ProviderBase {
 public:
  using Factory = std::function<std::unique_ptr<N>()>;

  class ElementType final : public detail::SyncElement {
   public:
    ElementType(ProviderContainer& c, const ProviderBase& p, Factory factory)
        : SyncElement(c, p), _factory(std::move(factory)) {}

    N& notifier(detail::Access access) {
      if (!_notifier) rethrowFailure(access);
      return *_notifier;
    }

   protected:
    void runFactory(Ref& ref) override {
      _notifier.reset();
      try {
        auto notifier = _factory();
        notifier->attach(ref, [this] { notifyChanged(); });
        _notifier = std::move(notifier);
        clearFailure();
      } catch (...) {
        handleFailure(std::current_exception());
      }
    }

   private:
    Factory _factory;
    std::unique_ptr<N> _notifier;
  };

  NotifierProvider(std::string name, Factory factory)
      : ProviderBase(std::move(name)), _factory(std::move(factory)) {}

  std::unique_ptr<detail::Element> makeElement(ProviderContainer& c) const override {
    return std::make_unique<ElementType>(c, *this, _factory);
  }

  Override overrideWith(Factory factory) const {
    return detail::overrideOf<ElementType>(*this, std::move(factory));
  }

  const S& valueIn(ElementType& element, detail::Access access) const { return element.notifier(access).state(); }
  N& notifierIn(ElementType& element) const { return element.notifier(detail::Access::fromOutside); }

 private:
  Factory _factory;
};

// ---------------------------------------------------------------------------

template <class P>
decltype(auto) Ref::watch(const P& provider) {
  auto& dependency = _self.container().elementOf(provider);
  dependency.addDependent(_self);
  return provider.valueIn(dependency, detail::Access::fromProvider);
}

template <class P>
decltype(auto) Ref::read(const P& provider) {
  return provider.valueIn(_self.container().elementOf(provider), detail::Access::fromProvider);
}

inline void Ref::onDispose(std::function<void()> action) { _self.addDisposer(std::move(action)); }

}  // namespace orvanta
