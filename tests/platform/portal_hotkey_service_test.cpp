// The portal hotkey service against the stand-in portal
// (tests/e2e/fake_portal.py) on a session bus of the test's own, which
// starts nothing: what the service makes of each kind of answer, from a
// desktop that binds what it is asked and from one that asks the user.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <QCoro/QCoroTask>

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/desktop/portal_hotkey_service.h"
#include "task_failure.h"

// Failures show the desktop's words as text, not as bytes. Beside QString,
// where the printer looks for it.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::failureOfWithin;

const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

// Runs the event loop until `done` holds or `ms` pass; whether it held.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

struct Heard final : HotKeyListener {
  std::vector<QString> pressed;
  std::vector<QString> triggers;
  void onHotKeyEvent(const HotKeyEvent& event) override {
    if (event.kind == HotKeyEvent::Kind::keyDown) pressed.push_back(event.identifier);
  }
  void onHotKeyTriggerChanged(const QString&, const QString& trigger) override { triggers.push_back(trigger); }
};

const HotKey toggle{
    usbHidSpace, {KeyModifier::control, KeyModifier::alt}, HotKeyScope::system, "id-7", "toggle", "Mostrar u ocultar"};

// Why the service gave up a key; nothing for another failure or none.
std::optional<HotKeyUnavailable::Reason> reasonOf(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const HotKeyUnavailable& unavailable) {
    return unavailable.reason();
  } catch (...) {
    return std::nullopt;
  }
}

// The test's helpers end with the test binary, even when it crashes: a
// failing test must not leave a bus or a portal behind.
void endWithTheTests(QProcess& process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A registration under way, which the test may act on before it ends.
class Registration {
 public:
  Registration(PortalHotKeyService& service, const HotKey& hotKey)
      : _service(service), _outcome(std::make_shared<Outcome>()) {
    _running = run(service.registerHotKey(hotKey), _outcome);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Nothing of it may outlive the service, whose members it uses: one still
  // running is withdrawn and waited for.
  ~Registration() {
    if (ended()) return;
    ADD_FAILURE() << "a registration still running at the end of the test";
    withdraw();
  }

  bool ended() const { return _outcome->done; }

  // Its failure, or null, once it ended; one not ended within `within`
  // fails the test.
  std::exception_ptr failure(std::chrono::milliseconds within = 20s) {
    if (!waitUntil([&] { return ended(); }, int(within.count()))) {
      ADD_FAILURE() << "the registration did not end within " << within.count() << " ms";
      withdraw();
    }
    return _outcome->failure;
  }

 private:
  struct Outcome {
    bool done = false;
    std::exception_ptr failure;
  };

  // Writes into the shared outcome, which lives as long as this coroutine
  // does, even when the registration's own task is dropped.
  static QCoro::Task<> run(QCoro::Task<> registration, std::shared_ptr<Outcome> outcome) {
    try {
      co_await std::move(registration);
    } catch (...) {
      outcome->failure = std::current_exception();
    }
    outcome->done = true;
  }

  void withdraw() {
    failureOfWithin(_service.unregisterAll(), 10s);
    if (waitUntil([&] { return ended(); })) return;
    fprintf(stderr, "a registration outlived its withdrawal; it would resume into a destroyed service\n");
    std::abort();
  }

  PortalHotKeyService& _service;
  std::shared_ptr<Outcome> _outcome;
  QCoro::Task<> _running;
};

class PortalAnswers : public ::testing::Test {
 protected:
  void TearDown() override {
    if (_portal.state() == QProcess::NotRunning) return;
    _portal.terminate();
    _portal.waitForFinished(5000);
    // The next test's portal takes the name afresh.
    EXPECT_TRUE(waitUntil([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName); }));
  }

  void startPortal(const QStringList& options) {
    // The stand-in appends: each starts on a log of its own.
    _log = _dir.filePath(QStringLiteral("portal-%1.log").arg(++_started));
    _portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTheTests(_portal);
    _portal.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(ORVANTA_FAKE_PORTAL), QStringLiteral("--log"), _log} + options);
    ASSERT_TRUE(waitUntil([&] { return calls().contains(QStringLiteral("ready")); })) << "the stand-in portal";
  }

  QStringList calls() const {
    QFile file(_log);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool called(const QString& prefix) const {
    const QStringList all = calls();
    return std::any_of(all.begin(), all.end(), [&](const QString& line) { return line.startsWith(prefix); });
  }

  // An order to the stand-in (Activate, ChangeTrigger, EndSession,
  // Vanish), with one argument or none.
  static void order(const QString& method, const std::optional<QString>& argument = std::nullopt) {
    QDBusMessage message = QDBusMessage::createMethodCall(portalName, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          QStringLiteral("ve.orvanta.FakePortal"), method);
    if (argument) message.setArguments({*argument});
    ASSERT_EQ(QDBusConnection::sessionBus().call(message, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
  }

  // Registers the toggle with a fresh service; its failure, if any.
  std::exception_ptr registerToggle(PortalHotKeyService& service, std::chrono::milliseconds within = 20s) {
    service.setListener(&heard);
    return Registration(service, toggle).failure(within);
  }

  // Waits until the stand-in shows its dialog.
  bool dialogOpen() {
    return waitUntil([&] { return called(QStringLiteral("Dialog ")); }, 10000);
  }

  static QString ourSession() {
    return portalHandlePath(QStringLiteral("session"), QDBusConnection::sessionBus().baseService(),
                            QStringLiteral("Orvanta"));
  }

  Heard heard;

 private:
  QTemporaryDir _dir;
  QProcess _portal;
  QString _log;
  int _started = 0;
};

TEST_F(PortalAnswers, TheSessionCarriesTheShortcutUnderTheProgramsName) {
  // As KDE's portal of Plasma 5.27: it binds what the session brings.
  startPortal({QStringLiteral("--create-lists")});
  PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
  ASSERT_EQ(registerToggle(service), nullptr);

  const QStringList created = calls().filter(QRegularExpression(QStringLiteral("^CreateSession ")));
  ASSERT_EQ(created.size(), 1);
  EXPECT_TRUE(created.front().endsWith(QLatin1Char(' ') + ourSession())) << created.front().toStdString();
  EXPECT_EQ(calls().filter(QStringLiteral("Offered ")),
            QStringList{QStringLiteral("Offered %1 toggle CTRL+ALT+space Mostrar u ocultar").arg(ourSession())});
  EXPECT_FALSE(called(QStringLiteral("BindShortcuts"))) << "a session that already holds the key is not bound again";
  EXPECT_EQ(heard.triggers, std::vector<QString>{"Ctrl+Alt+Space"});

  order(QStringLiteral("Activate"), QStringLiteral("ours"));
  EXPECT_TRUE(waitUntil([&] { return !heard.pressed.empty(); }, 5000));
  EXPECT_EQ(heard.pressed, std::vector<QString>{"id-7"});
}

TEST_F(PortalAnswers, OnlyAKeyListedWithATriggerIsBound) {
  const QString none;
  struct Case {
    QStringList options;
    bool binds;
    bool bound;
    const char* what;
  };
  const std::vector<Case> cases{
      {{}, true, true, "the session lists nothing, the bind lists the key"},
      {{"--bind-lists", "none"}, true, false, "the bind answers 0 and lists nothing"},
      {{"--trigger", none}, true, false, "the bind lists the shortcut with no key"},
      {{"--create-lists", "--trigger", none}, true, false, "the session and the bind list it with no key"},
      {{"--bind-response", "1"}, true, false, "the user said no"},
      {{"--bind-response", "2"}, true, false, "the desktop said no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startPortal(c.options);
    heard = Heard{};
    PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
    const std::exception_ptr failure = registerToggle(service);
    EXPECT_EQ(called(QStringLiteral("BindShortcuts ")), c.binds);
    EXPECT_EQ(failure == nullptr, c.bound);
    if (failure) {
      EXPECT_THROW(std::rethrow_exception(failure), HotKeyUnavailable);
      EXPECT_TRUE(called(QStringLiteral("Close ") + ourSession()))
          << "a session holding nothing is left open: " << calls().join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(heard.triggers.empty()) << "a trigger was named for a key not bound";
    } else {
      EXPECT_FALSE(called(QStringLiteral("Close ")));
      EXPECT_EQ(heard.triggers, std::vector<QString>{"Ctrl+Alt+Space"});
    }

    order(QStringLiteral("Activate"), QStringLiteral("ours"));
    waitUntil([&] { return !heard.pressed.empty(); }, c.bound ? 5000 : 500);
    EXPECT_EQ(heard.pressed.size(), c.bound ? 1u : 0u);
    TearDown();
  }
}

// The newer portals (GNOME 48, Plasma 6) ignore the shortcuts a session is
// made with and ask the user in a dialog, which answers with the key the
// user chose, not necessarily the one preferred, or with a cancel.
TEST_F(PortalAnswers, TheUsersAnswerInTheDialogDecides) {
  struct Case {
    QString dialog;
    QString chosen;
    bool bound;
    const char* what;
  };
  const std::vector<Case> cases{
      {"choose", "Súper + K", true, "the user chose another key than the one preferred"},
      {"choose", "Ctrl+Alt+Space", true, "the user kept the key preferred"},
      {"choose", "", false, "the user approved the shortcut but gave it no key"},
      {"cancel", "Ctrl+Alt+Space", false, "the user cancelled the dialog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startPortal({"--dialog", c.dialog, "--bind-delay", "1", "--trigger", c.chosen});
    heard = Heard{};
    PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
    const std::exception_ptr failure = registerToggle(service);
    EXPECT_EQ(calls().filter(QStringLiteral("BindShortcuts ")),
              QStringList{QStringLiteral("BindShortcuts %1 toggle CTRL+ALT+space Mostrar u ocultar").arg(ourSession())})
        << "one dialog, asking for the preferred key";
    const QStringList answered = calls().filter(QRegularExpression(QStringLiteral("^Answered .*/request/")));
    EXPECT_EQ(answered.size(), 2) << "the registration ended before the user answered the dialog";
    EXPECT_EQ(failure == nullptr, c.bound);
    if (failure) {
      // Nothing another program holds: the next service may try the key.
      EXPECT_EQ(reasonOf(failure), HotKeyUnavailable::Reason::cannotBind);
      EXPECT_TRUE(called(QStringLiteral("Close ") + ourSession())) << "a session holding nothing is left open";
      EXPECT_TRUE(heard.triggers.empty()) << "a trigger was named for a key not bound";
    } else {
      EXPECT_FALSE(called(QStringLiteral("Close ")));
      EXPECT_EQ(heard.triggers, std::vector<QString>{c.chosen}) << "not the desktop's words for the key bound";
    }

    order(QStringLiteral("Activate"), QStringLiteral("ours"));
    waitUntil([&] { return !heard.pressed.empty(); }, c.bound ? 5000 : 500);
    EXPECT_EQ(heard.pressed.size(), c.bound ? 1u : 0u);
    TearDown();
  }
}

// A person may take their time over the dialog, or leave it and come back:
// the key they then choose is bound, not given up on for a deadline.
TEST_F(PortalAnswers, ADialogLeftOpenIsWaitedFor) {
  startPortal({"--dialog", "choose", "--bind-delay", "30", "--trigger", "Súper + K"});
  PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
  ASSERT_EQ(registerToggle(service, 40s), nullptr);
  EXPECT_EQ(heard.triggers, std::vector<QString>{"Súper + K"});
  EXPECT_FALSE(called(QStringLiteral("Close ")));
}

// Waited for without limit, a dialog's wait must still end as soon as no
// answer can come, or is wanted: the registration fails at once, and the
// next service can take the key.
TEST_F(PortalAnswers, AnOpenDialogIsGivenUpWithItsSession) {
  struct Case {
    std::function<void(PortalHotKeyService&)> end;
    bool withdrawn;
    const char* what;
  };
  const std::vector<Case> cases{
      {[](PortalHotKeyService&) { order(QStringLiteral("Vanish")); }, false, "the portal left the bus"},
      {[](PortalHotKeyService&) { order(QStringLiteral("EndSession")); }, false, "the desktop closed the session"},
      {[](PortalHotKeyService& service) { EXPECT_EQ(failureOfWithin(service.unregisterAll(), 10s), nullptr); }, true,
       "the program withdrew its keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startPortal({"--dialog", "choose", "--bind-delay", "120"});
    heard = Heard{};
    PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
    service.setListener(&heard);
    Registration registration(service, toggle);
    ASSERT_TRUE(dialogOpen());
    c.end(service);
    const std::exception_ptr failure = registration.failure(5s);
    ASSERT_NE(failure, nullptr);
    // Only a withdrawn key stays untaken; else the next service may try it.
    EXPECT_EQ(reasonOf(failure),
              c.withdrawn ? HotKeyUnavailable::Reason::withdrawn : HotKeyUnavailable::Reason::cannotBind);
    EXPECT_TRUE(heard.triggers.empty());
    if (c.withdrawn) {
      const QString request = calls().filter(QStringLiteral("Dialog ")).value(0).section(QLatin1Char(' '), 1, 1);
      EXPECT_TRUE(called(QStringLiteral("CloseRequest ") + request)) << "the dialog was left on screen";
      EXPECT_TRUE(called(QStringLiteral("Close ") + ourSession()));
    }
    TearDown();
  }
}

// The program may withdraw its key while the desktop still asks about it
// (it quits, or the user chose another key) and register again at once.
// Every session of ours has the same path: the withdrawn registration,
// when it ends, must not take the next one's session down with it.
TEST_F(PortalAnswers, AWithdrawnRegistrationLeavesTheNextOneAlone) {
  startPortal({"--dialog", "choose", "--bind-delay", "2", "--trigger", "Súper + K"});
  PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
  service.setListener(&heard);
  HotKey next = toggle;
  next.identifier = QStringLiteral("id-8");
  Registration first(service, toggle);
  ASSERT_TRUE(dialogOpen());
  ASSERT_EQ(failureOfWithin(service.unregisterAll(), 10s), nullptr);
  Registration second(service, next);

  EXPECT_EQ(reasonOf(first.failure(10s)), HotKeyUnavailable::Reason::withdrawn);
  EXPECT_EQ(second.failure(), nullptr);
  // Whatever the first might still do is done by now.
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();
  EXPECT_EQ(calls().filter(QStringLiteral("CreateSession ")).size(), 2);
  EXPECT_EQ(calls().filter(QStringLiteral("Close ")).size(), 1) << calls().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(heard.triggers, std::vector<QString>{"Súper + K"});
  order(QStringLiteral("Activate"), QStringLiteral("ours"));
  EXPECT_TRUE(waitUntil([&] { return !heard.pressed.empty(); }, 5000));
  EXPECT_EQ(heard.pressed, std::vector<QString>{"id-8"});
}

// After the dialog, the user may change the key in the desktop's settings,
// take it away and give it back; the desktop may also end the session,
// which takes the key with it.
TEST_F(PortalAnswers, TheDesktopsLaterChangesReachTheListener) {
  startPortal({"--dialog", "choose", "--bind-delay", "0.5", "--trigger", "Súper + K"});
  PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
  ASSERT_EQ(registerToggle(service), nullptr);
  order(QStringLiteral("ChangeTrigger"), QStringLiteral("Ctrl + J"));
  order(QStringLiteral("ChangeTrigger"), QString());
  order(QStringLiteral("ChangeTrigger"), QStringLiteral("Alt + F2"));
  EXPECT_TRUE(waitUntil([&] { return heard.triggers.size() == 4; }, 5000));
  order(QStringLiteral("Activate"), QStringLiteral("ours"));
  EXPECT_TRUE(waitUntil([&] { return !heard.pressed.empty(); }, 5000)) << "a key given back does not work";

  order(QStringLiteral("EndSession"));
  EXPECT_TRUE(waitUntil([&] { return heard.triggers.size() == 5; }, 5000));
  EXPECT_EQ(heard.triggers, (std::vector<QString>{"Súper + K", "Ctrl + J", "", "Alt + F2", ""}));
}

}  // namespace
}  // namespace orvanta

// The bus lives for the whole run: Qt connects to the session bus once per
// process, the first time it is asked for.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  QTemporaryDir folder;
  QProcess bus;
  orvanta::endWithTheTests(bus);
  bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=" ORVANTA_STAND_IN_BUS), QStringLiteral("--nofork"),
             QStringLiteral("--address=unix:path=%1").arg(folder.filePath(QStringLiteral("bus"))),
             QStringLiteral("--print-address=1")});
  if (!bus.waitForReadyRead(10000)) {
    fprintf(stderr, "dbus-daemon did not start\n");
    return 1;
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
  const int result = RUN_ALL_TESTS();
  bus.terminate();
  bus.waitForFinished(5000);
  return result;
}
