#include "platform/preferences/preference_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace orvanta {
namespace {

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_TRUE(_dir.isValid());
    _path = _dir.filePath("orvanta/preferences.json");
  }

  void writeRaw(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QFile file(_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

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
  store->writeString("base_code", "EUR");
  store->waitForPersisted();
  const auto object = QJsonDocument::fromJson(readRaw()).object();
  EXPECT_EQ(object.value("orvanta.base_code").toString(), "EUR");
  EXPECT_EQ(object.value("base_code").toString(), "BS");
  EXPECT_EQ(object.value("other.app").toInt(), 3);
}

TEST_F(PreferenceStoreTest, ValuesOfAnotherTypeReadAsNothing) {
  writeRaw(R"({"orvanta.base_code": true, "orvanta.seen_hotkey_hint": "yes"})");
  auto store = FilePreferenceStore::load(_path);
  EXPECT_FALSE(store->readString("base_code"));
  EXPECT_FALSE(store->readBool("seen_hotkey_hint"));
}

TEST_F(PreferenceStoreTest, CorruptFileStartsEmptyAndIsKeptAside) {
  const std::vector<QByteArray> corrupt{"{\"orvanta.base_code\": \"EU", "[1, 2]", QByteArray("\xff\xfe\x00", 3), ""};
  for (const auto& bytes : corrupt) {
    SCOPED_TRACE(bytes.toStdString());
    writeRaw(bytes);
    auto store = FilePreferenceStore::load(_path);
    EXPECT_FALSE(store->readString("base_code"));
    QFile aside(_path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes);
    store->writeString("base_code", "BS");
    store->waitForPersisted();
    EXPECT_EQ(FilePreferenceStore::load(_path)->readString("base_code"), "BS");
  }
}

TEST_F(PreferenceStoreTest, UnwritableLocationFailsTheWriteButKeepsTheValue) {
  writeRaw("{}");
  QFile::setPermissions(QFileInfo(_path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (QFileInfo(QFileInfo(_path).absolutePath()).isWritable()) GTEST_SKIP() << "running as a user that ignores permissions";
  auto store = FilePreferenceStore::load(_path);
  auto done = store->writeString("base_code", "EUR");
  done.waitForFinished();
  EXPECT_FALSE(done.result());
  EXPECT_EQ(store->readString("base_code"), "EUR");
}

TEST_F(PreferenceStoreTest, FileKilledMidWriteIsNeverTorn) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    QProcess writer;
    writer.start(ORVANTA_PREFS_WRITER, {_path});
    ASSERT_TRUE(writer.waitForReadyRead(10000));
    QThread::msleep(5 + QRandomGenerator::global()->bounded(60));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    const QByteArray bytes = readRaw();
    if (bytes.isEmpty()) continue;  // killed before its first commit
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << "torn file of " << bytes.size() << " bytes";
    auto store = FilePreferenceStore::load(_path);
    EXPECT_TRUE(store->readString("base_code"));
    EXPECT_TRUE(store->readBool("seen_hotkey_hint"));
  }
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
