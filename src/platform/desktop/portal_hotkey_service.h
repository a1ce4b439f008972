#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/hotkey_service.h"

namespace orvanta {

class PortalRequest;

// One shortcut as the shortcuts portal lists it: its id and its
// properties (description, trigger_description, ...).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// The trigger in the shortcuts portal's notation ("CTRL+ALT+space"), or
// nothing for a key or modifier it has no name for.
std::optional<QString> portalTrigger(const HotKey& hotKey);

// The path of the object the portal makes for a request or a session of
// ours: the bus name without its colon, dots as underscores, then the
// token we chose.
QString portalHandlePath(const QString& kind, const QString& uniqueName, const QString& token);

// The token of our shortcuts session: the application id's last part, the
// program's name. KDE's portal of Plasma 5.27 names the desktop's record of
// the shortcuts after it, which System Settings shows, and keeps the
// user's own choice of key under that name from one run to the next.
QString portalSessionToken(const QString& applicationId);

// The desktop's own words for the shortcut `id`'s trigger, if it gave any.
std::optional<QString> portalTriggerDescription(const std::vector<PortalShortcut>& shortcuts, const QString& id);

// System-wide hotkeys through the desktop's GlobalShortcuts portal, the
// only way a Wayland compositor lets a program see keys while another
// program has the focus. The desktop may bind another trigger than the one
// asked for, or let the user refuse; the key counts as bound only once the
// desktop lists it with a trigger. A desktop that asks the user in a dialog
// is waited for as long as the dialog stays open: until it answers, the
// portal leaves the bus or closes the session, or unregisterAll withdraws
// the request.
class PortalHotKeyService final : public HotKeyService {
 public:
  // On the session bus; `applicationId` is the name of the desktop entry,
  // which a program outside a sandbox tells the portal itself.
  explicit PortalHotKeyService(QString applicationId);
  ~PortalHotKeyService() override;

  void setListener(HotKeyListener* listener) override;
  QCoro::Task<> unregisterAll() override;
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override;

 private:
  class Bus;
  struct Bound {
    QString portalId;
    QString identifier;
    PortalShortcut shortcut;
  };

  QCoro::Task<> _registerApplication();
  // Each gives the shortcuts the portal's answer lists.
  QCoro::Task<std::vector<PortalShortcut>> _createSession(const std::vector<Bound>& wanted);
  QCoro::Task<std::vector<PortalShortcut>> _bind(const std::vector<Bound>& wanted);
  QCoro::Task<> _closeSession();
  // Forgets the session, and gives up a bind still waiting in it.
  void _endSession();
  void _reportTriggers(const std::vector<PortalShortcut>& shortcuts);
  void _onActivated(const QVariantList& arguments);
  void _onShortcutsChanged(const QVariantList& arguments);
  void _onSessionEnded();
  QString _nextToken();

  // The connection, and the receiver of the portal's signals on it.
  std::unique_ptr<Bus> _bus;
  QString _applicationId;
  bool _registered = false;
  // Empty while no session is open.
  QString _session;
  // Changes whenever a session opens or ends: every session of ours has
  // the same path, so a registration tells by this whether the session it
  // started in is still the one open.
  int _sessionSerial = 0;
  // Counts unregisterAll's calls, which withdraw a registration under way.
  int _withdrawals = 0;
  // The bind waiting for the desktop's answer, if any, and its path.
  PortalRequest* _pendingBind = nullptr;
  QString _pendingBindPath;
  std::vector<Bound> _bound;
  int _tokens = 0;
  HotKeyListener* _listener = nullptr;
};

}  // namespace orvanta
