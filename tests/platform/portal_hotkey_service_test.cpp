// The portal hotkey service against the stand-in portal
// (tests/e2e/fake_portal.py) on a session bus of the test's own, which
// starts nothing: what the service makes of each kind of answer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

#include "platform/desktop/portal_hotkey_service.h"
#include "task_failure.h"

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

  // An order to the stand-in (Activate, ChangeTrigger) with one argument.
  static void order(const QString& method, const QString& argument) {
    QDBusMessage message = QDBusMessage::createMethodCall(portalName, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                          QStringLiteral("ve.orvanta.FakePortal"), method);
    message.setArguments({argument});
    ASSERT_EQ(QDBusConnection::sessionBus().call(message, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
  }

  // Registers the toggle with a fresh service; its failure, if any.
  std::exception_ptr registerToggle(PortalHotKeyService& service) {
    service.setListener(&heard);
    service.setBindWait(5s);
    return failureOfWithin(service.registerHotKey(toggle), 20s);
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

TEST_F(PortalAnswers, TheDesktopsLaterChangesReachTheListenerAndANoKeyToo) {
  startPortal({QStringLiteral("--trigger"), QStringLiteral("Súper + K")});
  PortalHotKeyService service(QStringLiteral("ve.orvanta.Orvanta"));
  ASSERT_EQ(registerToggle(service), nullptr);
  order(QStringLiteral("ChangeTrigger"), QStringLiteral("Ctrl + J"));
  // The user took the key away in the desktop's settings.
  order(QStringLiteral("ChangeTrigger"), QString());
  EXPECT_TRUE(waitUntil([&] { return heard.triggers.size() == 3; }, 5000));
  EXPECT_EQ(heard.triggers, (std::vector<QString>{"Súper + K", "Ctrl + J", ""}));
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
