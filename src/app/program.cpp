// Orvanta's one composition root, the program library's entry: the
// Application below builds every piece of the run and hands each to the
// next; start-up opens the preference store, brings up the desktop shell
// and mounts the panel, each step awaited before the next (the hotkey's
// registration excepted, which ends in the background), and a failure
// there ends the run.

#include "app/program.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "app/app_id.h"
#include "app/hotkey_choice.h"
#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "app/start_up.h"
#include "app/window_controller.h"
#include "data/history/history_recorder.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/gnome_shortcut_service.h"
#include "platform/desktop/hotkey_fallback.h"
#include "platform/desktop/portal_hotkey_service.h"
#include "platform/desktop/qt_screen_service.h"
#include "platform/desktop/qt_tray_service.h"
#include "platform/desktop/single_instance.h"
#include "platform/desktop/text_faces.h"
#include "platform/desktop/x11_hotkey_service.h"
#include "platform/desktop/x11_window_service.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/qt_scheduler.h"
#include "presentation/accessibility/panel_tree.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/history_provider.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/startup_timing.h"

namespace orvanta {
namespace {

const QString applicationId = QString::fromLatin1(appId.data(), static_cast<qsizetype>(appId.size()));
// The name people see where the desktop lists programs by name: a tray's
// list of items, a screen reader's list of applications.
const QString displayName = QStringLiteral("Orvanta");

// The hotkey services in the order this session tries them. On Wayland
// the X11 grab, through XWayland, sees the key only while an X11 window
// has the focus.
FallbackHotKeyService sessionHotKeys(X11HotKeyService& x11, PortalHotKeyService& portal, GnomeShortcutService& gnome) {
  const QString sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
  const QString waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
  std::vector<HotKeyService*> services;
  for (HotKeyPath path : hotKeyPaths(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), sessionType, waylandDisplay)) {
    switch (path) {
      case HotKeyPath::x11Grab:
        services.push_back(&x11);
        break;
      case HotKeyPath::portal:
        services.push_back(&portal);
        break;
      case HotKeyPath::gnomeShortcut:
        services.push_back(&gnome);
        break;
    }
  }
  return FallbackHotKeyService(std::move(services), isWaylandSession(sessionType, waylandDisplay) ? &x11 : nullptr);
}

// Everything the run is made of, in one place: built in the order each
// piece needs the ones before it, destroyed in reverse, and handed on
// piece by piece rather than reached through globals.
class Application {
 public:
  Application(SingleInstance& instance, bool startHidden)
      : _startHidden(startHidden), _instance(instance),
        _fontDatabase([this, executableDir = QApplication::applicationDirPath()] {
          loadTextFaces(executableDir);
          _textFacesAdded.count_down();
          QFontDatabase::families();
        }) {}
  ~Application() {
    // The controller goes before the services it drives.
    WindowController::releaseInstance();
  }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  QWidget* window() { return _window.widget(); }
  X11WindowService& windowService() { return _window; }

  // Opens the preference store, brings the window and the tray icon up and
  // starts the hotkey's registration on the chosen key, and mounts the
  // panel, each step awaited before the next. Fails only where the run
  // cannot go on.
  QCoro::Task<> start();

 private:
  const bool _startHidden;
  SingleInstance& _instance;
  // Counted down once the font-database thread has added the panel's own
  // faces (or found none): the panel's theme names them, and text laid out
  // before they are in would be set, and kept, in the full Inter faces.
  std::latch _textFacesAdded{1};
  // The panel's first texts wait for Qt's font database, which reads
  // fontconfig's whole configuration and font list to build. Built on a
  // thread of its own, with the panel's own faces, it is ready (or nearly)
  // by the time the window, the tray and the hotkey are up and the panel is
  // made. Qt guards the database with a lock, so the panel waits for the
  // rest, if any. Started first, so that it runs while the rest is built.
  std::jthread _fontDatabase;

  QtScheduler _scheduler;
  QtClipboard _clipboard;
  X11WindowService _window;
  QtScreenService _screen;
  QtTrayService _tray;
  X11HotKeyService _x11HotKey;
  PortalHotKeyService _portalHotKey{applicationId};
  GnomeShortcutService _gnomeHotKey;
  // After the services it tries, in the order the session wants.
  FallbackHotKeyService _hotKey = sessionHotKeys(_x11HotKey, _portalHotKey, _gnomeHotKey);
  // Made once the preference store is open, which it is handed; destroyed
  // before the scheduler its timers run on.
  std::unique_ptr<ProviderContainer> _container;
  OrvantaApp _app;
  // The one controller of the window, made by start(); every callback
  // below runs from the event loop, which starts after it is made.
  WindowController* _controller = nullptr;
};

QCoro::Task<> Application::start() {
  // Opened first, for the key the user chose to summon the panel, which
  // the hotkey's registration below asks for. The store reads one small
  // file at once, without waiting on the event loop (a few tens of
  // microseconds), and the panel's mount needs it anyway.
  std::shared_ptr<PreferenceStore> store;
  try {
    store = co_await PreferenceStore::open();
  } catch (const std::exception&) {
  }
  // A store that cannot be had still leaves a working calculator, one that
  // forgets its choices at exit.
  if (!store) store = std::make_shared<MemoryPreferenceStore>();

  // A named local: g++ 12 destroys temporaries inside a co_await
  // expression twice.
  DesktopServices services{_window, _screen, _tray, _hotKey, QApplication::applicationDirPath(), _startHidden};
  services.summoningKeys = chosenHotKey(*store).value_or(defaultKeyCombination());
  // The controller exists once this returns, before its first wait.
  QCoro::Task<> shellUp = WindowController::initialize(services);
  _controller = &WindowController::instance();
  _controller->rememberHotKeysIn(store);
  QTimer::singleShot(kDeferredStartUpAtLatest, &_window, [this] { _controller->bringUpDeferred(); });
  _instance.onHandover([this](const Handover& handover) {
    if (handover.hotKey) return _controller->onHotKeyRequest(*handover.hotKey, handover.activationToken);
    _controller->onLaunchRequest(handover.activationToken);
  });
  // The hotkey's registration goes on past this, however long the desktop
  // takes to answer; from here to the mount nothing waits for the event
  // loop, so the window shown by the set-up never reaches the screen
  // without the panel.
  co_await shellUp;

  // Every fetch's rates are kept in the history file, which the panel asks
  // about the rates on screen; it is opened on its own thread once the
  // panel wants the rates, after its first frame.
  const auto history = std::make_shared<HistoryRecorder>(RatesHistory::defaultPath());
  _container = std::make_unique<ProviderContainer>(
      _scheduler,
      std::vector<Override>{sharedPreferencesProvider.fixedTo(store), historyRecorderProvider.fixedTo(history)});

  QWidget* window = _window.widget();
  if (!window) co_return;
  // Nearly always done by now; if not, the panel's first text would wait
  // as long for the font database's lock, which adding the faces holds.
  _textFacesAdded.wait();
  LauncherPanel& panel =
      _app.mount(*window, *_container, _scheduler, _clipboard, [this] { _controller->hide(); });
  panel.whenFirstFrameIsOut([this] { _controller->bringUpDeferred(); });
  // The banner names the keys the desktop actually bound, and none while
  // the registration is under way: on a desktop that asks the user, the
  // answer may yet be another key or none.
  _controller->watchHotKeyBinding([panel = QPointer<LauncherPanel>(&panel)](const HotKeyBinding& binding) {
    if (!panel) return;
    using Hint = LauncherPanelState::HotkeyHint;
    const QString keys = binding.trigger.isEmpty() ? keyCapText(binding.keys) : binding.trigger;
    switch (binding.state) {
      case HotKeyBinding::State::bound:
        panel->state().setHotkeyHint(Hint::keys, keys);
        break;
      case HotKeyBinding::State::held:
        panel->state().setHotkeyHint(Hint::held, keyCapText(binding.keys));
        break;
      case HotKeyBinding::State::pending:
      case HotKeyBinding::State::unbound:
        panel->state().setHotkeyHint(Hint::none);
        break;
    }
  });
  // Choosing a new key: the controller registers it, the panel asks for
  // it and shows how it went.
  panel.state().onKeyChoice([this](const KeyCombination& keys) { _controller->chooseHotKey(keys); },
                            [this] { _controller->cancelHotKeyChoice(); });
  _controller->watchHotKeyChoice([panel = QPointer<LauncherPanel>(&panel)](const HotKeyChoice& choice) {
    if (!panel) return;
    using Shown = LauncherPanelState::KeyChoice;
    Shown shown = Shown::off;
    switch (choice.state) {
      case HotKeyChoice::State::off: shown = Shown::off; break;
      case HotKeyChoice::State::listening: shown = Shown::listening; break;
      case HotKeyChoice::State::trying: shown = Shown::trying; break;
      case HotKeyChoice::State::held: shown = Shown::held; break;
      case HotKeyChoice::State::refused: shown = Shown::refused; break;
      case HotKeyChoice::State::changed: shown = Shown::changed; break;
    }
    panel->state().showKeyChoice(shown, choice.keys);
  });
}

// `orvanta --hotkey KEYS`: the keys go to the running program, which tries
// them as if pressed in its panel, or, when none runs, into the
// preferences for the next start. Runs before any QApplication exists, so
// that the command makes no connection to the display and no window. The
// status is 0 once the keys are handed over or on disk.
int runHotKeyCommand(const KeyCombination& keys, const QByteArray& activationToken) {
  SingleInstance instance(defaultInstanceAddress());
  if (instance.claim(Handover{activationToken, keys}) == SingleInstance::Outcome::handedOver) return 0;
  // A start meanwhile waits for the lock rather than handing over to this.
  instance.stopListening();
  const std::shared_ptr<FilePreferenceStore> store = FilePreferenceStore::load(FilePreferenceStore::defaultPath());
  QFuture<bool> written = rememberHotKey(*store, keys);
  store->waitForPersisted();
  if (written.result()) return 0;
  std::fputs(("orvanta: could not keep the hotkey in " + store->path().toStdString() + "\n").c_str(), stderr);
  return 1;
}

}  // namespace
}  // namespace orvanta

int orvantaRunProgram(int argc, char** argv, const orvanta::InstanceClaim* claim) {
  // Placement and the taskbar states need X11; under a Wayland session
  // XWayland provides it. The hotkey there goes through the desktop portal,
  // or GNOME's custom shortcut.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // The program writes nothing anywhere, Qt's own diagnostics included.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // `--hotkey KEYS` does its one thing and ends; a text that names no key
  // is answered with one line and status 2.
  if (const auto hotKeyArgument = orvanta::hotKeyArgument(argc, argv)) {
    if (!hotKeyArgument->keys) {
      std::fputs(hotKeyArgument->problem.c_str(), stderr);
      return 2;
    }
    return orvanta::runHotKeyCommand(*hotKeyArgument->keys, orvanta::launcherActivationToken());
  }
  // Read before Qt connects to the display, which takes DESKTOP_STARTUP_ID
  // out of the environment.
  const orvanta::Handover request{orvanta::launcherActivationToken()};
  const bool qtCompletesStartup = !qEnvironmentVariableIsEmpty("DESKTOP_STARTUP_ID");
  QApplication application(argc, argv);
  // The application id: Qt makes it the class of every window's WM_CLASS,
  // which the desktop entry's StartupWMClass names, and the desktop file
  // name links the windows to that entry.
  QApplication::setApplicationName(orvanta::applicationId);
  QApplication::setApplicationVersion(QStringLiteral(ORVANTA_VERSION));
  QGuiApplication::setDesktopFileName(orvanta::applicationId);

  // The login entry's start: only the tray icon, and nothing to do at all
  // when the program already runs.
  const bool startHidden = QCoreApplication::arguments().contains(QStringLiteral("--hidden"));

  // One program per user and display. A later start only passes its
  // request on and ends, before any window, tray icon, preference file or
  // connection of its own exists.
  orvanta::SingleInstance instance(orvanta::defaultInstanceAddress());
  if (claim) {
    // The entry found the instance for this start before loading Qt.
    instance.adopt(*claim);
  } else {
    const auto outcome = instance.claim(startHidden ? std::nullopt : std::optional<orvanta::Handover>(request));
    if (outcome == orvanta::SingleInstance::Outcome::handedOver) return 0;
  }

  // Hiding the launcher closes no window, and the tray menu is a window of
  // its own: the run ends only when the launcher window is destroyed.
  QApplication::setQuitOnLastWindowClosed(false);
  // Before any window or icon exists: nothing of Qt's may wake the
  // hidden program later.
  orvanta::OrvantaApp::settleProcess();

  int status = 0;
  // Before the first window: a screen reader asks for a window's parts as
  // soon as it shows.
  orvanta::installPanelAccessibility();
  // Making the pieces is start-up too: a failure there ends the run the
  // same way as one in start().
  try {
    orvanta::Application app(instance, startHidden);
    // Qt's X11 windows all take the class the application name has when the
    // first of them is made; made now, under the id, they keep the class the
    // desktop entry names. The tray item's title and id and the screen
    // reader's application name, read from the application name later, then
    // show the display name.
    app.window()->winId();
    QApplication::setApplicationName(orvanta::displayName);
    QObject::connect(app.window(), &QObject::destroyed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // As the run ends, a start waits for the lock rather than handing over
    // to a program on its way out.
    QObject::connect(app.window(), &QObject::destroyed, &instance, &orvanta::SingleInstance::stopListening);
    // Qt ends the launch feedback of a DESKTOP_STARTUP_ID itself at the
    // first show; an xdg-activation token it leaves to us.
    if (!qtCompletesStartup && !startHidden) app.windowService().useActivationToken(request.activationToken);
    status = orvanta::execAfterStartUp(app.start());
  } catch (...) {
    std::fputs(orvanta::startUpFailureLine(std::current_exception()).c_str(), stderr);
    return 1;
  }
  return status;
}
