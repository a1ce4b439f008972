#include "platform/providers/provider_element.h"

#include <QPointer>

#include <algorithm>

#include "platform/providers/provider_container.h"

namespace orvanta {

namespace detail {

Element::Element(ProviderContainer& container, const ProviderBase& provider)
    : _container(container), _provider(provider) {}

Element::~Element() = default;

void Element::ensureBuilt() {
  if (_built) return;
  _built = true;
  build();
}

void Element::build() {
  _building = true;
  runFactory(_handle);
  _building = false;
}

void Element::rebuild() {
  if (_disposed) return;
  runDisposers();
  build();
  notifyChanged();
}

void Element::runDisposers() {
  auto disposers = std::exchange(_disposers, {});
  for (auto& action : disposers) action();
}

void Element::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_retryTimer) _container.scheduler().cancel(*_retryTimer);
  _retryTimer.reset();
  _listeners.clear();
  runDisposers();
}

std::uint64_t Element::addListener(std::function<void()> listener) {
  const auto id = _nextListener++;
  _listeners.emplace(id, std::move(listener));
  return id;
}

void Element::removeListener(std::uint64_t id) { _listeners.erase(id); }

void Element::addDependent(Element& dependent) {
  if (std::find(_dependents.begin(), _dependents.end(), &dependent) == _dependents.end())
    _dependents.push_back(&dependent);
}

void Element::notifyChanged() {
  // A change during a build is announced once the build is over (rebuild).
  if (_disposed || _building) return;
  // Each dependent and each listener runs on its own: one that throws must
  // not keep the change from the others. The first failure goes on to the
  // caller once all have run.
  std::exception_ptr firstFailure;
  auto alone = [&firstFailure](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  };
  // Copies: a listener or a dependent may subscribe or unsubscribe meanwhile.
  auto dependents = _dependents;
  for (Element* dependent : dependents) alone([dependent] { dependent->rebuild(); });
  std::vector<std::uint64_t> ids;
  ids.reserve(_listeners.size());
  for (const auto& [id, listener] : _listeners) ids.push_back(id);
  for (auto id : ids) {
    if (_disposed) break;
    if (auto it = _listeners.find(id); it != _listeners.end()) {
      auto listener = it->second;
      alone(listener);
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void Element::handleFailure(std::exception_ptr failure) {
  const auto delay = _retries.after(failure);
  if (!delay) {
    enterFailed(std::move(failure));
    notifyChanged();
    return;
  }
  enterRetryPending(std::move(failure));
  _retryTimer = _container.scheduler().schedule(*delay, [this, container = QPointer<QObject>(&_container.context())] {
    if (!container) return;
    _retryTimer.reset();
    rebuild();
  });
  notifyChanged();
}

}  // namespace detail

void FactoryHandle::onDispose(std::function<void()> action) { _self.addDisposer(std::move(action)); }

}  // namespace orvanta
