#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/geometry.h"
#include "platform/desktop/hotkey_service.h"
#include "platform/desktop/key_combination.h"
#include "platform/desktop/screen_service.h"
#include "platform/desktop/tray_service.h"
#include "platform/desktop/window_service.h"

namespace orvanta {

class PreferenceStore;

// The platform services the controller drives; they outlive it.
struct DesktopServices {
  WindowService& window;
  ScreenService& screen;
  TrayService& tray;
  HotKeyService& hotKey;
  // The folder of the executable; the tray icon is found from it, in
  // ../share/orvanta, both under an install prefix and in the build tree.
  QString executableDir;
  // A start at login: the window is set up but waits, hidden, for the
  // user's first summon; only the tray icon shows.
  bool startHidden = false;
  // The key that summons the panel: the user's choice, read before
  // start-up, else the one the panel comes with.
  KeyCombination summoningKeys = defaultKeyCombination();
};

// How far the key that summons the panel got, for the hint that names it.
struct HotKeyBinding {
  // `pending` while the desktop has not answered yet, which on a desktop
  // that asks the user lasts as long as its dialog stays open; `held` when
  // another program grabbed the key first; `unbound` when no key summons
  // the panel for any other reason.
  enum class State { pending, bound, unbound, held };
  State state = State::pending;
  // Once bound: the desktop's own words for the keys, when it said which
  // (say "Super+K"); empty for the keys asked for.
  QString trigger;
  // The keys asked for.
  KeyCombination keys = defaultKeyCombination();

  bool operator==(const HotKeyBinding&) const = default;
};

// Where a change of the summoning key stands. `off`: none asked for.
// `listening`: the panel waits for the new keys. `trying`: the desktop is
// asked for `keys`. `held` (another program holds them) and `refused`
// (the desktop would not bind them): the old key still summons the panel,
// which listens again. `changed`: `keys` summon the panel now.
struct HotKeyChoice {
  enum class State { off, listening, trying, held, refused, changed };
  State state = State::off;
  KeyCombination keys = {};

  bool operator==(const HotKeyChoice&) const = default;
};

// The one controller of the launcher window: its form, placement, show,
// hide and toggle, the tray icon's events and the global hotkey.
class WindowController final : public WindowListener, public TrayListener, public HotKeyListener {
 public:
  static constexpr QSizeF windowSize{440, 540};
  static inline const QString trayIconRelativePath = QStringLiteral("../share/orvanta/tray_icon.ico");
  static inline const QString trayToolTip = QStringLiteral("Orvanta — calculadora de cambio");

  explicit WindowController(DesktopServices services);
  ~WindowController() override;
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // Brings up the window, then starts the hotkey's registration. The tray
  // icon comes up between the two when the window starts hidden; else it
  // waits for bringUpDeferred, since the panel's first frame needs nothing
  // of it. Neither the window's second set-up phase nor the registration,
  // which may wait seconds for the desktop, is awaited: hotKeyBinding says
  // how the registration ends.
  static QCoro::Task<> initialize(DesktopServices services);
  // The part of start-up that waits until the panel's first frame is out
  // (or until start-up has waited long enough for it): the tray icon.
  // Only the first call does anything.
  void bringUpDeferred();
  // The controller made by initialize.
  static WindowController& instance();
  // Ends the controller's life before the services it uses go away.
  static void releaseInstance();

  // Where the window's top-left corner goes: the middle of the work area of
  // the display under the pointer, else of the primary display.
  static QPointF centredPosition(const std::vector<Display>& displays, const Display& primary, QPointF pointer,
                                 QSizeF window);

  QCoro::Task<> show();
  QCoro::Task<> hide();
  QCoro::Task<> toggle();
  // A later start of the program handed over to this one: a toggle as by
  // the hotkey, with the launcher's activation token for the show.
  void onLaunchRequest(const QByteArray& activationToken);
  // A later start asked for another summoning key (`orvanta --hotkey`):
  // the panel shows, and the keys are tried as if pressed in it.
  void onHotKeyRequest(const KeyCombination& keys, const QByteArray& activationToken);
  void onWindowBlur();

  void onTrayIconMouseDown();
  void onTrayIconRightMouseDown();
  void onTrayMenuItemClick(const TrayMenuItem& item);

  bool visible() const { return _visible; }
  bool summoned() const { return _summoned; }
  const std::vector<TrayMenuItem>& trayMenu() const { return _menu; }

  void onWindowEvent(WindowEvent event) override;
  void onTrayEvent(const TrayEvent& event) override;
  void onHotKeyEvent(const HotKeyEvent& event) override;
  void onHotKeyTriggerChanged(const QString& identifier, const QString& trigger) override;

  // The summoning key's binding; `observer` hears it now and at every
  // change.
  const HotKeyBinding& hotKeyBinding() const { return _hotKeyBinding; }
  void watchHotKeyBinding(std::function<void(const HotKeyBinding&)> observer);

  // Changing the summoning key. The tray's "Cambiar atajo…" begins it:
  // the panel shows and listens. chooseHotKey gives up every key held and
  // registers `keys` in place of the old one, which is registered again
  // when the new one cannot be had; a key that works is kept in `store`.
  // A hide, or cancelHotKeyChoice, ends the choice.
  void beginHotKeyChoice();
  void chooseHotKey(const KeyCombination& keys);
  void cancelHotKeyChoice();
  const HotKeyChoice& hotKeyChoice() const { return _hotKeyChoice; }
  void watchHotKeyChoice(std::function<void(const HotKeyChoice&)> observer);
  // Where a chosen key is kept; one chosen before the store is open is
  // kept once it is.
  void rememberHotKeysIn(std::shared_ptr<PreferenceStore> store);

 private:
  // The identifier of the global toggle hotkey, made once per run.
  // Static and random: one identifier for the run whoever asks, whatever
  // key it is bound to, and one no earlier run's registration can share,
  // while what stays the same across runs for the desktop is the key's
  // `name`.
  static const QString& _toggleIdentifier();
  // The toggle on `keys`; `chosen` when the user has just chosen them.
  static HotKey _toggleHotKey(const KeyCombination& keys, bool chosen);

  QCoro::Task<> _bringUp();
  QCoro::Task<> _setupWindow();
  QCoro::Task<> _setupTray();
  QCoro::Task<> _setupHotkey();
  // Gives up every key held and registers the toggle on `keys`. Fails
  // with the service's HotKeyUnavailable. Both take their keys by
  // reference and copy them at once: g++ 12 destroys a coroutine's
  // by-value parameters twice.
  QCoro::Task<> _register(const KeyCombination& keys, bool chosen);
  // Tells the panel why no key can be named, unless a newer registration
  // took this one's place.
  void _failedToBind(const HotKeyUnavailable& unavailable, const KeyCombination& keys);
  QCoro::Task<> _chooseHotKey(const KeyCombination& keys);
  void _setHotKeyBinding(HotKeyBinding binding);
  void _setHotKeyChoice(HotKeyChoice choice);
  void _remember(const KeyCombination& keys);
  QCoro::Task<> _quit();
  QCoro::Task<> _setupWindowPhase2();
  QCoro::Task<> _centre();
  QCoro::Task<> _showActivated();

  // Every service call the controller awaits goes through here, so that a
  // call still running when the controller is released cannot resume code
  // that uses it.
  template <class T>
  QCoro::Task<T> _guard(QCoro::Task<T>&& serviceCall) const;
  // Holds a task started from an event handler until it ends.
  void _keep(QCoro::Task<> task);

  DesktopServices _services;
  bool _visible = true;
  bool _summoned = false;
  bool _trayStarted = false;
  std::vector<TrayMenuItem> _menu;
  std::map<QString, HotKey> _hotKeys;
  std::map<QString, std::function<void()>> _keyDownHandlers;
  // The keys the toggle is registered on, or being registered on.
  KeyCombination _keys;
  // The desktop named the trigger it bound while the toggle was being
  // registered: the binding says so already.
  bool _triggerTold = false;
  HotKeyBinding _hotKeyBinding;
  std::function<void(const HotKeyBinding&)> _bindingObserver;
  HotKeyChoice _hotKeyChoice;
  std::function<void(const HotKeyChoice&)> _choiceObserver;
  std::shared_ptr<PreferenceStore> _preferences;
  // Chosen before the store was open, to be kept once it is.
  std::optional<KeyCombination> _unsavedKeys;
  // Alive exactly as long as the controller: its coroutines hold a QPointer
  // to it across every service call.
  std::unique_ptr<QObject> _context = std::make_unique<QObject>();
  std::vector<QCoro::Task<>> _running;

  // Static: the run has one window and so one controller, made once
  // however often initialize is called, and reached by name from tests.
  static std::unique_ptr<WindowController> _instance;
};

}  // namespace orvanta
