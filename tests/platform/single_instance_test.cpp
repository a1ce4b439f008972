// One instance per user and display: the handover line a later start
// sends, what the running program makes of hostile or broken input on its
// socket, how a start finds, recovers or takes over the instance's socket
// and lock, and the program's entry doing so before it loads anything of
// Qt.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/single_instance.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// --- The handover line ------------------------------------------------------

struct LineCase {
  const char* name;
  QByteArray line;
  std::optional<QByteArray> token;  // nothing: the line is ignored
  // The keys a hotkey line asks for, in their stored form; empty for a
  // toggle.
  QString keys = {};
};

class HandoverLine : public testing::TestWithParam<LineCase> {};

TEST_P(HandoverLine, IsReadOrIgnored) {
  const LineCase& c = GetParam();
  const std::optional<Handover> parsed = parseHandover(c.line);
  ASSERT_EQ(parsed.has_value(), c.token.has_value()) << c.line.toStdString();
  if (parsed) {
    EXPECT_EQ(parsed->activationToken, *c.token);
    EXPECT_EQ(parsed->hotKey ? keyCombinationText(*parsed->hotKey) : QString(), c.keys);
  }
}

const QByteArray longestToken(maxActivationToken, 'k');

INSTANTIATE_TEST_SUITE_P(
    Lines, HandoverLine,
    testing::Values(
        LineCase{"toggle", "orvanta 1 toggle\n", QByteArray()},
        LineCase{"toggle_with_startup_id", "orvanta 1 toggle xfce-1234-host-orvanta-0_TIME987\n",
                 QByteArray("xfce-1234-host-orvanta-0_TIME987")},
        LineCase{"longest_token", "orvanta 1 toggle " + longestToken + "\n", longestToken},
        LineCase{"empty", "", std::nullopt},
        LineCase{"newline_only", "\n", std::nullopt},
        LineCase{"no_newline", "orvanta 1 toggle", std::nullopt},
        LineCase{"crlf", "orvanta 1 toggle\r\n", std::nullopt},
        LineCase{"two_lines", "orvanta 1 toggle\norvanta 1 toggle\n", std::nullopt},
        LineCase{"token_spanning_lines", "orvanta 1 toggle abc\ndef\n", std::nullopt},
        LineCase{"other_version", "orvanta 2 toggle\n", std::nullopt},
        LineCase{"unknown_verb", "orvanta 1 quit\n", std::nullopt},
        LineCase{"verb_prefix", "orvanta 1 togglex\n", std::nullopt},
        LineCase{"other_case", "Orvanta 1 toggle\n", std::nullopt},
        LineCase{"leading_space", " orvanta 1 toggle\n", std::nullopt},
        LineCase{"empty_token", "orvanta 1 toggle \n", std::nullopt},
        LineCase{"two_spaces", "orvanta 1 toggle  abc\n", std::nullopt},
        LineCase{"token_with_space", "orvanta 1 toggle abc def\n", std::nullopt},
        LineCase{"token_with_quote", "orvanta 1 toggle abc\"def\n", std::nullopt},
        LineCase{"token_with_backslash", "orvanta 1 toggle abc\\def\n", std::nullopt},
        LineCase{"token_with_tab", "orvanta 1 toggle abc\tdef\n", std::nullopt},
        LineCase{"token_with_nul", QByteArray("orvanta 1 toggle abc\0def\n", 25), std::nullopt},
        LineCase{"token_with_del", "orvanta 1 toggle abc\x7f\n", std::nullopt},
        LineCase{"token_not_ascii", "orvanta 1 toggle caf\xc3\xa9\n", std::nullopt},
        LineCase{"token_too_long", "orvanta 1 toggle " + longestToken + "k\n", std::nullopt},
        LineCase{"line_too_long", "orvanta 1 toggle\n" + QByteArray(maxHandoverLine, ' '), std::nullopt},
        LineCase{"nul_after_newline", QByteArray("orvanta 1 toggle\n\0", 18), std::nullopt},
        // A new summoning key, from `orvanta --hotkey`.
        LineCase{"hotkey", "orvanta 1 hotkey Super+Space\n", QByteArray(), "Super+Space"},
        LineCase{"hotkey_three_keys", "orvanta 1 hotkey Ctrl+Alt+K\n", QByteArray(), "Ctrl+Alt+K"},
        LineCase{"hotkey_function_key", "orvanta 1 hotkey Ctrl+Shift+F12\n", QByteArray(), "Ctrl+Shift+F12"},
        LineCase{"hotkey_with_token", "orvanta 1 hotkey Alt+1 gnome-shell/orvanta/42\n",
                 QByteArray("gnome-shell/orvanta/42"), "Alt+1"},
        LineCase{"hotkey_without_keys", "orvanta 1 hotkey\n", std::nullopt},
        LineCase{"hotkey_empty_keys", "orvanta 1 hotkey \n", std::nullopt},
        LineCase{"hotkey_key_alone", "orvanta 1 hotkey K\n", std::nullopt},
        LineCase{"hotkey_shift_alone", "orvanta 1 hotkey Shift+K\n", std::nullopt},
        LineCase{"hotkey_unknown_key", "orvanta 1 hotkey Ctrl+Enter\n", std::nullopt},
        LineCase{"hotkey_key_twice", "orvanta 1 hotkey Ctrl+K+J\n", std::nullopt},
        LineCase{"hotkey_other_spelling", "orvanta 1 hotkey ctrl+alt+k\n", std::nullopt},
        LineCase{"hotkey_other_order", "orvanta 1 hotkey Alt+Ctrl+K\n", std::nullopt},
        LineCase{"hotkey_spanish_name", "orvanta 1 hotkey Ctrl+Alt+Espacio\n", std::nullopt},
        LineCase{"hotkey_spaced", "orvanta 1 hotkey Ctrl + Alt + K\n", std::nullopt},
        LineCase{"hotkey_two_spaces", "orvanta 1 hotkey  Ctrl+Alt+K\n", std::nullopt},
        LineCase{"hotkey_bad_token", "orvanta 1 hotkey Ctrl+Alt+K abc\"def\n", std::nullopt},
        LineCase{"hotkey_not_ascii", "orvanta 1 hotkey S\xc3\xbaper+K\n", std::nullopt},
        LineCase{"hotkey_verb_prefix", "orvanta 1 hotkeys Ctrl+Alt+K\n", std::nullopt},
        LineCase{"toggle_with_keys", "orvanta 1 toggle Ctrl+Alt+K x\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandoverEncoding, ReadsBackWhatItWrote) {
  for (const QByteArray& token : {QByteArray(), QByteArray("kwin-7_TIME1"), longestToken}) {
    const std::optional<Handover> back = parseHandover(encodeHandover(Handover{token}));
    ASSERT_TRUE(back.has_value()) << token.toStdString();
    EXPECT_EQ(back->activationToken, token);
  }
}

TEST(HandoverEncoding, ReadsBackAHotKeyItWrote) {
  const std::vector<KeyCombination> keys{
      defaultKeyCombination(),
      // Given out of order: written, and so read back, in the one order.
      KeyCombination{0x0007000E, {KeyModifier::meta, KeyModifier::shift, KeyModifier::alt, KeyModifier::control}},
  };
  for (const KeyCombination& combination : keys) {
    for (const QByteArray& token : {QByteArray(), QByteArray("kwin-7_TIME1"), longestToken}) {
      const std::optional<Handover> back = parseHandover(encodeHandover(Handover{token, combination}));
      ASSERT_TRUE(back.has_value()) << keyCombinationText(combination).toStdString();
      EXPECT_EQ(back->hotKey, normalized(combination));
      EXPECT_EQ(back->activationToken, token);
    }
  }
  EXPECT_EQ(encodeHandover(Handover{{}, KeyCombination{0x0007000E, {KeyModifier::control, KeyModifier::alt}}}),
            "orvanta 1 hotkey Ctrl+Alt+K\n");
  // A key that cannot summon is no request for one.
  EXPECT_EQ(encodeHandover(Handover{{}, KeyCombination{0x0007000E, {KeyModifier::shift}}}), "orvanta 1 toggle\n");
}

TEST(HandoverEncoding, LeavesOutATokenItCannotCarry) {
  for (const QByteArray& token : {QByteArray("with space"), QByteArray("quote\""), longestToken + "k",
                                  QByteArray("line\nbreak"), QByteArray("caf\xc3\xa9")}) {
    const QByteArray line = encodeHandover(Handover{token});
    EXPECT_EQ(line, "orvanta 1 toggle\n") << token.toStdString();
  }
}

// --- The instance over real sockets -----------------------------------------

// Runs the event loop until `done` or two seconds pass.
template <typename Predicate>
bool spinUntil(Predicate done) {
  return QTest::qWaitFor(done, 2000);
}

void spinFor(std::chrono::milliseconds time) { QTest::qWait(int(time.count())); }

class Instance : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    address = InstanceAddress{folder.filePath(QStringLiteral("orvanta-x_0.socket")),
                              folder.filePath(QStringLiteral("orvanta-x_0.lock"))};
  }

  // A running program that records what it is handed.
  std::unique_ptr<SingleInstance> running() {
    auto instance = std::make_unique<SingleInstance>(address);
    EXPECT_EQ(instance->claim(Handover{}, 500ms), SingleInstance::Outcome::primary);
    EXPECT_TRUE(instance->listening());
    instance->onHandover([this](const Handover& handover) { received.push_back(handover); });
    return instance;
  }

  // Writes raw bytes to the socket as some client might, then hangs up.
  void send(const QByteArray& bytes) {
    QLocalSocket client;
    client.connectToServer(address.socketPath);
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(bytes);
    while (client.bytesToWrite() > 0) ASSERT_TRUE(client.waitForBytesWritten(1000));
    client.disconnectFromServer();
  }

  QTemporaryDir folder;
  InstanceAddress address;
  std::vector<Handover> received;
};

TEST_F(Instance, ALaterStartHandsOverItsTokenAndTheFirstRunsOn) {
  auto first = running();
  SingleInstance second(address);
  EXPECT_EQ(second.claim(Handover{"launcher-1_TIME5"}, 500ms), SingleInstance::Outcome::handedOver);
  EXPECT_FALSE(second.listening());

  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<Handover>{Handover{"launcher-1_TIME5"}}));

  SingleInstance third(address);
  EXPECT_EQ(third.claim(Handover{}, 500ms), SingleInstance::Outcome::handedOver);
  ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received[1], Handover{});
}

TEST_F(Instance, AStartWithNothingToAskEndsWhenTheInstanceRunsAndSendsNothing) {
  auto first = running();
  SingleInstance login(address);
  EXPECT_EQ(login.claim(std::nullopt, 500ms), SingleInstance::Outcome::handedOver);
  spinFor(200ms);
  EXPECT_TRUE(received.empty());

  first.reset();
  SingleInstance alone(address);
  EXPECT_EQ(alone.claim(std::nullopt, 500ms), SingleInstance::Outcome::primary);
  EXPECT_TRUE(alone.listening());
}

TEST_F(Instance, TheSocketIsTheUsersOnly) {
  auto first = running();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(address.socketPath).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(Instance, HostileInputIsIgnoredAndTheNextRequestStillServed) {
  auto first = running();
  const std::vector<QByteArray> hostile{
      "orvanta 2 toggle\n",
      "orvanta 1 toggle",  // hangs up before the line ends
      QByteArray(64 * 1024, 'a'),
      QByteArray("\0\xff\xfe orvanta 1 toggle\n", 21),
      "orvanta 1 toggle bad\"token\n",
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
  };
  for (const QByteArray& bytes : hostile) send(bytes);
  // A client that connects and says nothing holds nobody up.
  QLocalSocket silent;
  silent.connectToServer(address.socketPath);
  ASSERT_TRUE(silent.waitForConnected(1000));
  spinFor(200ms);
  EXPECT_TRUE(received.empty());

  send("orvanta 1 toggle after-7\n");
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
  spinFor(100ms);
  EXPECT_EQ(received, (std::vector<Handover>{Handover{"after-7"}}));
}

TEST_F(Instance, AStaleSocketOfACrashedRunIsReplaced) {
  // What a killed instance leaves: a socket file nobody listens on, and a
  // lock file whose lock went with the process.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(address.socketPath);
    std::memcpy(name.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    QFile lock(address.lockPath);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  }
  auto next = running();
  SingleInstance later(address);
  EXPECT_EQ(later.claim(Handover{}, 500ms), SingleInstance::Outcome::handedOver);
  EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
}

TEST_F(Instance, AHolderThatNeverAnswersIsTakenOverAfterThePatience) {
  // The lock is held (by another open file, as another process would) but
  // nothing listens: a holder that hangs before it could.
  const int holder = ::open(QFile::encodeName(address.lockPath).constData(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  SingleInstance start(address);
  EXPECT_EQ(start.claim(Handover{}, 300ms), SingleInstance::Outcome::primary);
  EXPECT_TRUE(start.listening());
  start.onHandover([this](const Handover& handover) { received.push_back(handover); });

  SingleInstance later(address);
  EXPECT_EQ(later.claim(Handover{}, 300ms), SingleInstance::Outcome::handedOver);
  EXPECT_TRUE(spinUntil([&] { return received.size() == 1; }));
  ::close(holder);
}

TEST_F(Instance, AfterTheInstanceStopsListeningALaterStartWaitsForTheLock) {
  auto first = running();
  first->stopListening();
  EXPECT_FALSE(QFile::exists(address.socketPath));
  // Still holding the lock: no handover is possible, and only the patience
  // lets the later start run.
  SingleInstance later(address);
  EXPECT_EQ(later.claim(Handover{}, 200ms), SingleInstance::Outcome::primary);
  // Once the first has gone, the lock is free and the start is primary at once.
  first.reset();
  SingleInstance afterwards(address);
  EXPECT_EQ(afterwards.claim(Handover{}, 0ms), SingleInstance::Outcome::primary);
  EXPECT_TRUE(afterwards.listening());
}

TEST_F(Instance, WithoutAnAddressEveryStartRuns) {
  SingleInstance start(std::nullopt);
  EXPECT_EQ(start.claim(Handover{}, 0ms), SingleInstance::Outcome::primary);
  EXPECT_FALSE(start.listening());
}

// --- The claim before Qt -----------------------------------------------------

// The program's entry claims with claimInstance before it loads the
// program, and the program adopts that claim.
class EntryClaim : public Instance {
 protected:
  InstancePaths paths() const {
    return InstancePaths{QFile::encodeName(address.socketPath).toStdString(),
                         QFile::encodeName(address.lockPath).toStdString()};
  }
};

TEST_F(EntryClaim, HandsItsLineToTheRunningProgram) {
  auto first = running();
  const InstanceClaim claim = claimInstance(paths(), toggleLine("launcher-9_TIME3"), 500ms);
  EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::handedOver);
  EXPECT_EQ(claim.lockFd, -1);
  ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));

  // The login entry's start has nothing to ask: it ends and sends nothing.
  EXPECT_EQ(claimInstance(paths(), std::nullopt, 500ms).outcome, InstanceClaim::Outcome::handedOver);
  spinFor(200ms);
  EXPECT_EQ(received, (std::vector<Handover>{Handover{"launcher-9_TIME3"}}));
}

TEST_F(EntryClaim, APrimaryClaimIsAdoptedWithItsLock) {
  const InstanceClaim claim = claimInstance(paths(), toggleLine(""), 500ms);
  ASSERT_EQ(claim.outcome, InstanceClaim::Outcome::primary);
  EXPECT_GE(claim.lockFd, 0);
  auto first = std::make_unique<SingleInstance>(address);
  first->adopt(claim);
  EXPECT_TRUE(first->listening());
  first->onHandover([this](const Handover& handover) { received.push_back(handover); });

  SingleInstance later(address);
  EXPECT_EQ(later.claim(Handover{"later-2"}, 500ms), SingleInstance::Outcome::handedOver);
  ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0], Handover{"later-2"});

  // The adopted lock goes with the instance, and the next start is primary.
  first.reset();
  SingleInstance next(address);
  EXPECT_EQ(next.claim(Handover{}, 0ms), SingleInstance::Outcome::primary);
}

// The built program's entry, started as a desktop shortcut starts it, beside
// a running instance at its address. A copy of the entry alone, without the
// program library beside it, shows what a start does without loading the
// program (and with it Qt): a start that has to run fails to load it.
struct EntryCase {
  const char* name;
  QStringList arguments;
  bool instanceRuns;
  int exitCode;
  std::vector<Handover> handedOver;
};

class EntryStart : public Instance, public testing::WithParamInterface<EntryCase> {};

TEST_P(EntryStart, HandsOverWithoutLoadingTheProgram) {
  const EntryCase& c = GetParam();
  const QString entry = folder.filePath(QStringLiteral("bin/orvanta"));
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("bin")));
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(ORVANTA_ENTRY), entry));
  std::unique_ptr<SingleInstance> first;
  if (c.instanceRuns) first = running();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The fixture's address is what the entry finds for display :0 in this
  // private runtime folder.
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
  environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("shortcut-5_TIME8"));
  QProcess start;
  start.setProcessEnvironment(environment);
  start.start(entry, c.arguments);
  ASSERT_TRUE(start.waitForFinished(5000));
  EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(start.exitCode(), c.exitCode);
  const QByteArray errors = start.readAllStandardError();
  if (c.exitCode == 0) {
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
  } else {
    EXPECT_TRUE(errors.startsWith("orvanta: start-up failed: ")) << errors.toStdString();
    EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
  }
  if (!c.handedOver.empty()) {
    ASSERT_TRUE(spinUntil([&] { return received.size() == c.handedOver.size(); }));
  }
  spinFor(100ms);
  EXPECT_EQ(received, c.handedOver);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, EntryStart,
    testing::Values(EntryCase{"toggle", {}, true, 0, {Handover{"shortcut-5_TIME8"}}},
                    EntryCase{"login_start", {QStringLiteral("--hidden")}, true, 0, {}},
                    // The lock is free: this start is to run, and needs the
                    // program, which is not there.
                    EntryCase{"alone", {}, false, 1, {}},
                    // An argument the entry does not read: the program
                    // claims instead, so the start needs it.
                    EntryCase{"other_argument", {QStringLiteral("--other")}, true, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Where the socket lives -------------------------------------------------

class Address : public testing::Test {
 protected:
  void SetUp() override {
    saved = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("TMPDIR")};
    ASSERT_TRUE(root.isValid());
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QDir(root.path()).mkdir(QStringLiteral("tmp"));
  }
  void TearDown() override {
    const char* names[] = {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "TMPDIR"};
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i].isNull()) {
        qunsetenv(names[i]);
      } else {
        qputenv(names[i], saved[i]);
      }
    }
  }
  QString folderOf(const std::optional<InstanceAddress>& address) {
    return address ? QFileInfo(address->socketPath).absolutePath() : QString();
  }

  QTemporaryDir root;
  std::vector<QByteArray> saved;
};

TEST_F(Address, IsInThePrivateRuntimeFolderPerDisplay) {
  const QString runtime = root.filePath(QStringLiteral("run"));
  ASSERT_TRUE(QDir().mkdir(runtime));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  qunsetenv("WAYLAND_DISPLAY");

  qputenv("DISPLAY", ":3");
  const auto screen0 = defaultInstanceAddress();
  ASSERT_TRUE(screen0);
  EXPECT_EQ(folderOf(screen0), runtime);
  qputenv("DISPLAY", ":3.1");
  EXPECT_EQ(defaultInstanceAddress()->socketPath, screen0->socketPath) << "one display, two screens";
  qputenv("DISPLAY", ":4");
  EXPECT_NE(defaultInstanceAddress()->socketPath, screen0->socketPath) << "another display";
  qputenv("DISPLAY", "../../x:0");
  EXPECT_EQ(folderOf(defaultInstanceAddress()), runtime) << "the display stays inside the folder";
}

TEST_F(Address, AnOpenRuntimeFolderIsPassedOverForAPrivateOneOfOurOwn) {
  const QString runtime = root.filePath(QStringLiteral("run"));
  ASSERT_TRUE(QDir().mkdir(runtime));
  ::chmod(QFile::encodeName(runtime).constData(), 0777);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  qputenv("DISPLAY", ":0");

  const auto address = defaultInstanceAddress();
  ASSERT_TRUE(address);
  const QString folder = folderOf(address);
  EXPECT_EQ(folder, root.filePath(QStringLiteral("tmp/orvanta-%1").arg(::geteuid())));
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Address, AFallbackFolderThatIsALinkIsNeverUsed) {
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("DISPLAY", ":0");
  const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
  ASSERT_TRUE(QFile::link(elsewhere, root.filePath(QStringLiteral("tmp/orvanta-%1").arg(::geteuid()))));
  EXPECT_FALSE(defaultInstanceAddress().has_value());
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
