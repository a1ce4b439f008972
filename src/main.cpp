// Orvanta's entry: brings up the desktop shell, opens the preference store
// and mounts the panel, each step awaited before the next.

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "app/window_controller.h"
#include "platform/desktop/clipboard.h"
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

namespace orvanta {
namespace {

// The desktop entry's name, which is also the id the desktop knows the
// program by: window class, portal registration.
const QString applicationId = QStringLiteral("ve.orvanta.Orvanta");
// The name people see where the desktop lists programs by name: a tray's
// list of items, a screen reader's list of applications.
const QString displayName = QStringLiteral("Orvanta");

// The hotkey services in the order they are tried. On Wayland the portal
// goes first: there the X11 grab sees keys only while an X11 window has
// the focus.
std::vector<HotKeyService*> hotKeyServices(X11HotKeyService& x11, PortalHotKeyService& portal) {
  if (isWaylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"))) {
    return {&portal, &x11};
  }
  return {&x11, &portal};
}

// Everything that lives for the run, destroyed in reverse: the container
// before the scheduler its timers run on, the services after the
// controller that drives them.
struct Shell {
  QtScheduler scheduler;
  QtClipboard clipboard;
  X11WindowService window;
  QtScreenService screen;
  QtTrayService tray;
  X11HotKeyService x11HotKey;
  PortalHotKeyService portalHotKey{applicationId};
  FallbackHotKeyService hotKey{hotKeyServices(x11HotKey, portalHotKey)};
  std::unique_ptr<ProviderContainer> container;
  OrvantaApp app;
};

// What start-up leaves for after the panel's first frame comes up then,
// or after this long if that frame is slower or never comes (no window).
constexpr std::chrono::milliseconds deferredStartUpAtLatest{500};

// Counted down once the font-database thread has added the panel's own
// faces (or found none): the panel's theme names them, and text laid out
// before they are in would be set, and kept, in the full Inter faces.
std::latch textFacesAdded{1};

void bringUpDeferred() {
  if (WindowController::hasInstance()) WindowController::instance().bringUpDeferred();
}

QCoro::Task<> start(Shell& shell, bool startHidden) {
  QTimer::singleShot(deferredStartUpAtLatest, &shell.window, &bringUpDeferred);
  // A named local: g++ 12 destroys temporaries inside a co_await
  // expression twice.
  const DesktopServices services{shell.window, shell.screen, shell.tray, shell.hotKey,
                                 QApplication::applicationDirPath(), startHidden};
  try {
    co_await WindowController::initialize(services);
  } catch (const std::exception&) {
    // In practice another program holding Ctrl+Alt+Space, or a desktop
    // refusing the shortcut: the window is up by then, and the tray icon
    // still comes, so the run goes on without the hotkey.
  }

  std::shared_ptr<PreferenceStore> store;
  try {
    store = co_await PreferenceStore::open();
  } catch (const std::exception&) {
  }
  // A store that cannot be had still leaves a working calculator, one that
  // forgets its choices at exit.
  if (!store) store = std::make_shared<MemoryPreferenceStore>();

  shell.container = std::make_unique<ProviderContainer>(
      shell.scheduler, std::vector<Override>{sharedPreferencesProvider.overrideWithValue(store)});

  QWidget* window = shell.window.widget();
  if (!window) co_return;
  // Nearly always done by now; if not, the panel's first text would wait
  // as long for the font database's lock, which adding the faces holds.
  textFacesAdded.wait();
  LauncherPanel& panel = shell.app.mount(*window, *shell.container, shell.scheduler, shell.clipboard, [] {
    if (WindowController::hasInstance()) WindowController::instance().hide();
  });
  panel.whenFirstFrameIsOut(&bringUpDeferred);
  // The banner names the keys the desktop actually bound.
  if (WindowController::hasInstance()) {
    WindowController::instance().watchHotKeyTrigger([panel = QPointer<LauncherPanel>(&panel)](const QString& trigger) {
      if (panel) panel->state().setHotkeyTrigger(trigger);
    });
  }
}

}  // namespace
}  // namespace orvanta

int main(int argc, char* argv[]) {
  // Placement and the taskbar states need X11; under a Wayland session
  // XWayland provides it. The hotkey there goes through the desktop portal.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  // The program writes nothing anywhere, Qt's own diagnostics included.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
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
  const auto outcome = instance.claim(startHidden ? std::nullopt : std::optional<orvanta::Handover>(request));
  if (outcome == orvanta::SingleInstance::Outcome::handedOver) return 0;

  // The panel's first texts wait for Qt's font database, which reads
  // fontconfig's whole configuration and font list to build. Built on a
  // thread of its own, with the panel's own faces, it is ready (or nearly)
  // by the time the window, the tray and the hotkey are up and the panel is
  // made. Qt guards the database with a lock, so the panel waits for the
  // rest, if any.
  std::jthread fontDatabase([executableDir = QApplication::applicationDirPath()] {
    orvanta::loadTextFaces(executableDir);
    orvanta::textFacesAdded.count_down();
    QFontDatabase::families();
  });

  // Hiding the launcher closes no window, and the tray menu is a window of
  // its own: the run ends only when the launcher window is destroyed.
  QApplication::setQuitOnLastWindowClosed(false);
  // Before any window or icon exists: nothing of Qt's may wake the
  // hidden program later.
  orvanta::OrvantaApp::settleProcess();

  int status = 0;
  {
    // Before the first window: a screen reader asks for a window's parts as
    // soon as it shows.
    orvanta::installPanelAccessibility();
    orvanta::Shell shell;
    // Qt's X11 windows all take the class the application name has when the
    // first of them is made; made now, under the id, they keep the class the
    // desktop entry names. The tray item's title and id and the screen
    // reader's application name, read from the application name later, then
    // show the display name.
    shell.window.widget()->winId();
    QApplication::setApplicationName(orvanta::displayName);
    QObject::connect(shell.window.widget(), &QObject::destroyed, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // As the run ends, a start waits for the lock rather than handing over
    // to a program on its way out.
    QObject::connect(shell.window.widget(), &QObject::destroyed, &instance, &orvanta::SingleInstance::stopListening);
    // Qt ends the launch feedback of a DESKTOP_STARTUP_ID itself at the
    // first show; an xdg-activation token it leaves to us.
    if (!qtCompletesStartup && !startHidden) shell.window.useActivationToken(request.activationToken);
    instance.onHandover([](const orvanta::Handover& handover) {
      if (orvanta::WindowController::hasInstance()) {
        orvanta::WindowController::instance().onLaunchRequest(handover.activationToken);
      }
    });
    QCoro::Task<> startUp = orvanta::start(shell, startHidden);
    status = QApplication::exec();
    orvanta::WindowController::releaseInstance();
  }
  return status;
}
