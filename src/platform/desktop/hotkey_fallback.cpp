#include "platform/desktop/hotkey_fallback.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace orvanta {

bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay) {
  return sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

bool isGnomeSession(const QString& currentDesktop) {
  const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  return std::any_of(desktops.begin(), desktops.end(), [](const QString& desktop) {
    return desktop.trimmed().compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0;
  });
}

std::vector<HotKeyPath> hotKeyPaths(const QString& currentDesktop, const QString& sessionType,
                                    const QString& waylandDisplay) {
  if (!isWaylandSession(sessionType, waylandDisplay)) return {HotKeyPath::x11Grab, HotKeyPath::portal};
  // GNOME before 48 has no shortcuts portal; its custom shortcut is what
  // the compositor itself binds.
  if (isGnomeSession(currentDesktop)) return {HotKeyPath::portal, HotKeyPath::gnomeShortcut, HotKeyPath::x11Grab};
  return {HotKeyPath::portal, HotKeyPath::x11Grab};
}

FallbackHotKeyService::FallbackHotKeyService(std::vector<HotKeyService*> services,
                                             const HotKeyService* onlyInX11Windows)
    : _services(std::move(services)), _onlyInX11Windows(onlyInX11Windows) {}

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
    } catch (const HotKeyUnavailable& unavailable) {
      // The caller gave the key up meanwhile: no later service may take it.
      if (unavailable.reason() == HotKeyUnavailable::Reason::withdrawn) throw;
      // A key another program holds is what the user can act on; a later
      // service that cannot bind keys at all (no portal under X11) says less.
      if (!failure || failure->reason() != HotKeyUnavailable::Reason::held) failure = unavailable;
      continue;
    }
    if (service != _onlyInX11Windows) co_return;
    // The grab stays, for the presses it does see; the reason is the one
    // the services before it gave for the key the user wanted.
    throw HotKeyOnlyInX11Windows("the key is seen only over X11 windows",
                                 failure ? failure->reason() : HotKeyUnavailable::Reason::cannotBind);
  }
  throw failure.value_or(HotKeyUnavailable("no hotkey service"));
}

}  // namespace orvanta
