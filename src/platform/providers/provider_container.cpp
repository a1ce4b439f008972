/*
 * Builds each provider's element on first request, keeps it for the container's life, and disposes
 * elements in reverse order of completed builds. An override is matched by the provider's address,
 * not its name.
 */
#include "platform/providers/provider_container.h"

#include <algorithm>

#include "domain/failures.h"

namespace orvanta {

ProviderContainer::ProviderContainer(Scheduler& scheduler, std::vector<Override> overrides)
    : _scheduler(scheduler), _overrides(std::move(overrides)) {}

ProviderContainer::~ProviderContainer() { dispose(); }

detail::Element& ProviderContainer::element(const ProviderBase& provider) {
  if (_disposed) throw ProgramDefect("provider " + provider.name() + " used after its container was disposed");
  if (auto it = _elements.find(&provider); it != _elements.end()) {
    if (it->second->isBuilding())
      throw ProgramDefect("provider " + provider.name() + " depends on itself");
    return *it->second;
  }
  auto override = std::find_if(_overrides.begin(), _overrides.end(),
                               [&](const Override& o) { return o.provider == &provider; });
  auto element = override != _overrides.end() ? override->makeElement(*this) : provider.makeElement(*this);
  auto& created = *element;
  // Stored before it is built, so a factory that leads back to this provider finds it building and
  // throws instead of recursing.
  _elements.emplace(&provider, std::move(element));
  created.ensureBuilt();
  // Recorded once built, so that the providers it used come before it and
  // are disposed after it.
  _creationOrder.push_back(&created);
  return created;
}

void ProviderContainer::dispose() {
  if (_disposed) return;
  // Set first, so a disposal action that asks for a provider gets a ProgramDefect.
  _disposed = true;
  for (auto it = _creationOrder.rbegin(); it != _creationOrder.rend(); ++it) (*it)->dispose();
}

}  // namespace orvanta
