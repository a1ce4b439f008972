#include "platform/desktop/hotkey_fallback.h"

#include <optional>
#include <utility>

namespace orvanta {

bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay) {
  return sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

FallbackHotKeyService::FallbackHotKeyService(std::vector<HotKeyService*> services) : _services(std::move(services)) {}

void FallbackHotKeyService::setListener(HotKeyListener* listener) {
  // Only a service holding a key reports anything, so all may share it.
  for (HotKeyService* service : _services) service->setListener(listener);
}

QCoro::Task<> FallbackHotKeyService::unregisterAll() {
  for (HotKeyService* service : _services) co_await service->unregisterAll();
}

QCoro::Task<> FallbackHotKeyService::registerHotKey(const HotKey& hotKey) {
  std::optional<HotKeyUnavailable> failure;
  for (HotKeyService* service : _services) {
    try {
      co_await service->registerHotKey(hotKey);
      co_return;
    } catch (const HotKeyUnavailable& unavailable) {
      // The caller gave the key up meanwhile: no later service may take it.
      if (unavailable.reason() == HotKeyUnavailable::Reason::withdrawn) throw;
      // A key another program holds is what the user can act on; a later
      // service that cannot bind keys at all (no portal under X11) says less.
      if (!failure || failure->reason() != HotKeyUnavailable::Reason::held) failure = unavailable;
    }
  }
  throw failure.value_or(HotKeyUnavailable("no hotkey service"));
}

}  // namespace orvanta
