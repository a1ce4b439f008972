/*
 * Checks a preference store kept as prefixed keys in a JSON file, using real files that are
 * missing, corrupt, unreadable, unwritable, on a full disk or caught by a killed writer. A typical
 * test puts something at a path, loads a store from it, and compares what the store answers from
 * memory with what the disk holds once the write's future or waitForPersisted is done. Cases that
 * depend on permissions or on a mount start this same binary again as a child, and the parent then
 * judges the child's output and exit code.
 */
#include "platform/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <future>
#include <string>
#include <vector>

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Gives the outcome of a write: true once it is on disk, false if it was not kept. It blocks
// without running the event loop, so a write that needed this thread's events to finish would hang
// here.
bool waitFor(QFuture<bool> future) {
  future.waitForFinished();
  return future.result();
}

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any path is asked for: it turns Qt's standard locations to test
    // directories, away from the settings of whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_TRUE(_dir.isValid());
    // The orvanta directory does not exist yet. A test that skips writeRaw therefore also checks
    // that the store creates it on its first write.
    _path = _dir.filePath("orvanta/preferences.json");
  }

  // Replaces the whole file, creating its directory first because QFile does not. The file is
  // closed on return, so a store loaded afterwards sees all the bytes.
  void writeRaw(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QFile file(_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // A missing file and an empty one both come back as no bytes.
  QByteArray readRaw() const {
    QFile file(_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir _dir;
  QString _path;
};

TEST_F(PreferenceStoreTest, DefaultLocationIsUnderTheTestConfigDirectory) {
  const QString path = FilePreferenceStore::defaultPath();
  EXPECT_TRUE(path.contains(".qttest")) << path.toStdString();
  EXPECT_TRUE(path.endsWith("orvanta/preferences.json"));
}

TEST_F(PreferenceStoreTest, MissingFileIsAnEmptyStore) {
  auto store = FilePreferenceStore::load(_path);
  EXPECT_FALSE(store->readString("base_code"));
  EXPECT_FALSE(store->readBool("seen_hotkey_hint"));
}

TEST_F(PreferenceStoreTest, WriteIsVisibleAtOnceAndSurvivesAReopen) {
  {
    auto store = FilePreferenceStore::load(_path);
    auto done = store->writeString("base_code", "EUR");
    EXPECT_EQ(store->readString("base_code"), "EUR") << "before the disk write completes";
    // Nothing waits on the future of this second write, so the check after the reopen also covers
    // a change still under way when the block ends.
    store->writeBool("seen_hotkey_hint", true);
    done.waitForFinished();
    EXPECT_TRUE(done.result());
  }
  auto reopened = FilePreferenceStore::load(_path);
  EXPECT_EQ(reopened->readString("base_code"), "EUR");
  EXPECT_EQ(reopened->readBool("seen_hotkey_hint"), true);
}

TEST_F(PreferenceStoreTest, KeysAreStoredUnderTheNamespaceAndOthersAreLeftAlone) {
  writeRaw(R"({"base_code": "BS", "other.app": 3, "orvanta.base_code": "BCV"})");
  auto store = FilePreferenceStore::load(_path);
  EXPECT_EQ(store->readString("base_code"), "BCV") << "only prefixed keys are ours";
  // The write has to merge into what was loaded: the unprefixed twin "base_code" and the other
  // program's number must both come through it.
  store->writeString("base_code", "EUR");
  store->waitForPersisted();
  const auto object = QJsonDocument::fromJson(readRaw()).object();
  EXPECT_EQ(object.value("orvanta.base_code").toString(), "EUR");
  EXPECT_EQ(object.value("base_code").toString(), "BS");
  EXPECT_EQ(object.value("other.app").toInt(), 3);
}

TEST_F(PreferenceStoreTest, ValuesOfAnotherTypeReadAsNothing) {
  // Each value has the type that belongs to the other key. Neither may be converted: "yes" does
  // not become true, nor true a string.
  writeRaw(R"({"orvanta.base_code": true, "orvanta.seen_hotkey_hint": "yes"})");
  auto store = FilePreferenceStore::load(_path);
  EXPECT_FALSE(store->readString("base_code"));
  EXPECT_FALSE(store->readBool("seen_hotkey_hint"));
}

TEST_F(PreferenceStoreTest, CorruptFileStartsEmptyAndIsKeptAside) {
  // Four kinds of damage: JSON cut short, valid JSON that is not an object, bytes that are not
  // UTF-8, and an empty file, which unlike a missing one is kept aside. The third needs its
  // explicit length because it contains a NUL.
  const std::vector<QByteArray> corrupt{"{\"orvanta.base_code\": \"EU", "[1, 2]", QByteArray("\xff\xfe\x00", 3), ""};
  for (const auto& bytes : corrupt) {
    SCOPED_TRACE(bytes.toStdString());
    writeRaw(bytes);
    auto store = FilePreferenceStore::load(_path);
    EXPECT_FALSE(store->readString("base_code"));
    // The name is the same in each round, so the copy from the round before must give way to the
    // new one.
    QFile aside(_path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes);
    store->writeString("base_code", "BS");
    store->waitForPersisted();
    EXPECT_EQ(FilePreferenceStore::load(_path)->readString("base_code"), "BS");
  }
}

// Root reads and writes past any permission, which would hide the cases
// that turn on them: as root, the test runs again as nobody, and this
// process only checks how that went. True when the test should run here.
bool runsHere(const char* test) {
  // The child started below is no longer root, so this line returns true there and the reruns end.
  // Without setpriv the test runs here even as root, and the tests check for that themselves.
  if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty()) return true;
  QProcess child;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QDir::tempPath());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=PreferenceStoreTest.") + test});
  EXPECT_TRUE(child.waitForFinished(60000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // The exit code alone proves little: a filter that matches nothing, or a test that skips itself,
  // also ends with 0.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  return false;
}

// What stands at the path, and whether it is still the same afterwards.
struct Occupant {
  const char* name;
  std::function<void(const QString& path)> place;
  // May change permissions in order to look, so it belongs after the last check on the store.
  std::function<bool(const QString& path)> unchanged;
};

QByteArray bytesAt(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t typeAt(const QString& path) {
  struct stat st {};
  // lstat looks at a symlink itself, where stat would follow the loop and fail. Nothing at the
  // path gives 0, which equals none of the types compared.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::vector<Occupant> unreadableOccupants() {
  const QByteArray ours = R"({"orvanta.base_code": "EUR", "other.app": 1})";
  // Valid JSON of 1048588 bytes: 1048577 letters and 11 characters around them. Only its length
  // can be the reason to refuse it.
  const QByteArray tooLong = "{\"pad\": \"" + QByteArray(1024 * 1024 + 1, 'x') + "\"}";
  // Builds a row for a plain file and leaves the name to the caller. The inner lambdas copy the
  // bytes, since they run after this function has returned.
  auto fileWith = [](QByteArray bytes, QFile::Permissions permissions) {
    return Occupant{"", [bytes, permissions](const QString& path) {
                      QFile file(path);
                      file.open(QIODevice::WriteOnly);
                      file.write(bytes);
                      file.close();
                      QFile::setPermissions(path, permissions);
                    },
                    [bytes](const QString& path) {
                      // Read permission has to come back first, or the comparison would see no
                      // bytes and report a change.
                      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
                      return bytesAt(path) == bytes;
                    }};
  };
  std::vector<Occupant> rows{
      {"Directory", [](const QString& path) { QDir().mkpath(path); },
       [](const QString& path) { return typeAt(path) == S_IFDIR; }},
      {"Fifo", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
       [](const QString& path) { return typeAt(path) == S_IFIFO; }},
      {"SymlinkLoop", [](const QString& path) { QFile::link(path, path); },
       [](const QString& path) { return typeAt(path) == S_IFLNK; }},
  };
  auto noPermission = fileWith(ours, QFile::WriteOwner);
  noPermission.name = "NoReadPermission";
  rows.push_back(noPermission);
  auto huge = fileWith(tooLong, QFile::ReadOwner | QFile::WriteOwner);
  huge.name = "LongerThanAnyStoreOfOurs";
  rows.push_back(huge);
  return rows;
}

// A file that is there but cannot be read is somebody's: the run keeps its
// values in memory and never writes over it. Opening never waits on it,
// not even on a FIFO with no writer.
TEST_F(PreferenceStoreTest, AnExistingFileThatCannotBeReadIsNeverReplaced) {
  if (!runsHere("AnExistingFileThatCannotBeReadIsNeverReplaced")) return;
  for (const auto& occupant : unreadableOccupants()) {
    SCOPED_TRACE(occupant.name);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    occupant.place(_path);
    // Reached as root when setpriv is missing. Only this row depends on permissions, so the others
    // still run.
    if (std::string(occupant.name) == "NoReadPermission" && ::access(QFile::encodeName(_path).constData(), R_OK) == 0) {
      std::cout << "[ SKIPPED  ] NoReadPermission: running as a user that ignores permissions\n";
      // Called for its side effect of restoring the permissions; the answer does not matter here.
      occupant.unchanged(_path);
      QFile::remove(_path);
      continue;
    }
    // Loading runs on a thread of its own so that an open that blocks shows up as a timeout
    // instead of hanging the whole run.
    auto loading = std::async(std::launch::async, [&] { return FilePreferenceStore::load(_path); });
    if (loading.wait_for(5s) != std::future_status::ready) {
      // Free the blocked open so that the test can end, then fail.
      ::close(::open(QFile::encodeName(_path).constData(), O_WRONLY | O_NONBLOCK));
      loading.wait();
      FAIL() << "opening the store blocked";
    }
    auto store = loading.get();
    EXPECT_FALSE(store->readString("base_code"));
    EXPECT_FALSE(waitFor(store->writeString("base_code", "BS"))) << "the write reports that nothing was kept";
    EXPECT_EQ(store->readString("base_code"), "BS") << "the value lives on in memory";
    store->writeBool("seen_hotkey_hint", true);
    store->waitForPersisted();
    EXPECT_TRUE(occupant.unchanged(_path)) << "what stands at the path was replaced";
    // Setting aside is for files that were read and found corrupt; one that could not be read must
    // stay where it is.
    EXPECT_FALSE(QFile::exists(_path + ".corrupt"));
    // The first call clears the directory row and the second the file, FIFO and symlink rows. The
    // next occupant needs the path free.
    QDir(_path).removeRecursively();
    QFile::remove(_path);
  }
}

TEST_F(PreferenceStoreTest, UnwritableLocationFailsTheWriteButKeepsTheValue) {
  if (!runsHere("UnwritableLocationFailsTheWriteButKeepsTheValue")) return;
  writeRaw("{}");
  // The directory loses its write permission but the file keeps its own. The write is still
  // expected to fail, because a store that replaces its file whole must create a new one beside
  // it.
  QFile::setPermissions(QFileInfo(_path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (QFileInfo(QFileInfo(_path).absolutePath()).isWritable()) GTEST_SKIP() << "running as a user that ignores permissions";
  auto store = FilePreferenceStore::load(_path);
  auto done = store->writeString("base_code", "EUR");
  done.waitForFinished();
  EXPECT_FALSE(done.result());
  EXPECT_EQ(store->readString("base_code"), "EUR");
}

// The writer's n-th value of "base_code" (see prefs_writer.cpp): its index,
// then a run whose length and letter follow from the index.
bool isAWrittenValue(const std::string& value) {
  const auto colon = value.find(':');
  // A colon in first place is refused here because strtoul would read no digits, stop right at it
  // and pass the check below as index 0.
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  const unsigned long i = std::strtoul(value.c_str(), &end, 10);
  if (end != value.c_str() + colon) return false;
  // For index 3 the length is 1 + 23757 % 20000 = 3758 and the letter is D, so "3:" must be
  // followed by 3758 times D. A value cut short or mixed from two writes does not match.
  return value.substr(colon + 1) == std::string(1 + (i * 7919) % 20000, static_cast<char>('A' + i % 26));
}

// kill -9 at any moment of a storm of writes: the file always parses, and
// always holds one of the values written.
TEST_F(PreferenceStoreTest, KilledInAStormOfWritesTheFileIsAlwaysWhole) {
  int rounds = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    QProcess writer;
    writer.start(ORVANTA_PREFS_WRITER, {_path});
    ASSERT_TRUE(writer.waitForReadyRead(10000));
    // Up to 20 milliseconds, drawn anew each round, so that the kill lands at different points of
    // a write.
    QThread::usleep(QRandomGenerator::global()->bounded(20000));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    const QByteArray bytes = readRaw();
    if (bytes.isEmpty()) continue;  // killed before its first commit
    ++rounds;
    QJsonParseError error{};
    // The bytes are parsed before any store is loaded, because load moves a corrupt file aside and
    // the tear would show only as a missing value.
    QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << "torn file of " << bytes.size() << " bytes";
    auto store = FilePreferenceStore::load(_path);
    const auto value = store->readString("base_code");
    ASSERT_TRUE(value);
    EXPECT_TRUE(isAWrittenValue(*value)) << value->substr(0, 40);
  }
  EXPECT_GT(rounds, 100) << "too few rounds caught the writer after its first write";
}

// A write that fails, here on a full disk, leaves the old file as it was;
// the value stays in memory and the next change writes it out.
TEST_F(PreferenceStoreTest, AFullDiskKeepsTheOldFileAndTheNextChangeWritesAgain) {
  const char* inside = "ORVANTA_TEST_OWN_MOUNT_NAMESPACE";
  if (!qEnvironmentVariableIsSet(inside)) {
    // The tiny disk is a tmpfs mounted in a mount namespace of its own:
    // this test runs again there, as root, and nothing else sees it.
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
      GTEST_SKIP() << "needs root and unshare";
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    // The variable marks the child and also hands it this process's temporary directory, where it
    // makes its mount point.
    env.insert(inside, _dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"--mount", "--propagation", "private", QCoreApplication::applicationFilePath(),
                            "--gtest_filter=PreferenceStoreTest.AFullDiskKeepsTheOldFileAndTheNextChangeWritesAgain"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // Comes before the exit code because a child that skips itself ends with 0 and would pass for
    // a success. The text must match the skip message after the mount call below.
    if (output.contains("needs a mount")) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    return;
  }
  const QByteArray disk = QFile::encodeName(qEnvironmentVariable(inside) + "/disk");
  QDir().mkpath(QString::fromLocal8Bit(disk));
  // 64 KiB is small enough to fill in a few writes, yet has room for the old file and its
  // 20000-byte replacement together once the filler is gone.
  if (::mount("orvanta-test", disk.constData(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "needs a mount";
  const QString path = QString::fromLocal8Bit(disk) + "/orvanta/preferences.json";

  auto store = FilePreferenceStore::load(path);
  ASSERT_TRUE(waitFor(store->writeString("base_code", "BS")));
  const QByteArray before = bytesAt(path);

  // Fill what is left of the disk.
  const QByteArray filler = disk + "/filler";
  const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  // Ends when write returns -1 because no block is left, after 16 rounds of 4096 bytes at most.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);

  const std::string big(20000, 'E');
  EXPECT_FALSE(waitFor(store->writeString("base_code", big)));
  EXPECT_EQ(bytesAt(path), before) << "the old file is untouched";
  EXPECT_EQ(store->readString("base_code"), big);
  // Hidden files are counted too, as a temporary file may have a name that starts with a dot.
  EXPECT_EQ(QDir(QString::fromLocal8Bit(disk) + "/orvanta").entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "no temporary file left behind";

  ::unlink(filler.constData());
  // Changes another key on purpose: the store writes out all it holds in memory, so the value that
  // failed before goes to disk along with this one.
  EXPECT_TRUE(waitFor(store->writeBool("seen_hotkey_hint", true)));
  auto reopened = FilePreferenceStore::load(path);
  EXPECT_EQ(reopened->readString("base_code"), big) << "the next change wrote the value that failed before";
  EXPECT_EQ(reopened->readBool("seen_hotkey_hint"), true);
  ::umount(disk.constData());
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  // Must exist before the tests run: those that start this binary again ask it for the path of the
  // executable.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
