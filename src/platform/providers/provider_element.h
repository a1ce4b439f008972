#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/providers/factory_handle.h"
#include "platform/providers/provider_base.h"
#include "platform/providers/retry_policy.h"
#include "platform/scheduling/scheduler.h"

namespace orvanta::detail {

// The state of one provider inside one container: built on first use,
// built again when a provider it watches changes or a retry falls due,
// and disposed with the container. Each provider kind derives its own.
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

 protected:
  // Runs the factory and sets the state; a failure goes to handleFailure.
  virtual void runFactory(FactoryHandle& handle) = 0;
  // State while a retry of `failure` waits.
  virtual void enterRetryPending(std::exception_ptr failure) = 0;
  // State once `failure` stands for good.
  virtual void enterFailed(std::exception_ptr failure) = 0;

  // Tells listeners and dependents that the value changed, every one of
  // them even when some throw; then rethrows the first failure.
  void notifyChanged();
  // Applies the retry policy to a failed computation.
  void handleFailure(std::exception_ptr failure);
  void rebuild();
  bool isDisposed() const { return _disposed; }

  FactoryHandle _handle{*this};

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
  Retries _retries;
  bool _built = false;
  bool _building = false;
  bool _disposed = false;
};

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
  // Runs `build`, which sets the value; its failure goes to the retry
  // policy and stays until the next build.
  template <class Build>
  void attempt(Build&& build) {
    try {
      build();
      _failure = nullptr;
    } catch (...) {
      handleFailure(std::current_exception());
    }
  }
  void enterRetryPending(std::exception_ptr failure) override { _failure = std::move(failure); }
  void enterFailed(std::exception_ptr failure) override { _failure = std::move(failure); }

 private:
  std::exception_ptr _failure;
};

}  // namespace orvanta::detail
