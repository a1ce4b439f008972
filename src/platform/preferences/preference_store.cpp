#include "platform/preferences/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/files/bounded_read.h"
#include "platform/preferences/preference_file.h"

namespace orvanta {

namespace {

template <class T>
std::optional<T> lookup(const PreferenceStore::Values& values, std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

// Far more than any store of ours: a larger file is not ours to rewrite.
constexpr qint64 maxFileSize = 1024 * 1024;

}  // namespace

struct FilePreferenceStore::State {
  PreferenceFile file;
  // Something stands at the path that we could not read: it is never
  // written over, and the run keeps its values in memory only.
  bool leaveFileAlone = false;
  // One thread, so writes reach the disk in the order they were made.
  QThreadPool writer;
};

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open() {
  co_return FilePreferenceStore::load(FilePreferenceStore::defaultPath());
}

QString FilePreferenceStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvanta/preferences.json");
}

FilePreferenceStore::FilePreferenceStore(QString path) : _path(std::move(path)), _state(std::make_unique<State>()) {
  _state->writer.setMaxThreadCount(1);
  // Writes are rare (a changed choice): the thread ends with the last
  // queued write rather than waking 30 s later, likely with the window
  // hidden, only to expire.
  _state->writer.setExpiryTimeout(0);
}

FilePreferenceStore::~FilePreferenceStore() { waitForPersisted(); }

std::shared_ptr<FilePreferenceStore> FilePreferenceStore::load(const QString& path) {
  std::shared_ptr<FilePreferenceStore> store(new FilePreferenceStore(path));
  const BoundedRead read = readBounded(QFile::encodeName(path).toStdString(), maxFileSize);
  if (read.standing == FileStanding::unreadable) store->_state->leaveFileAlone = true;
  if (read.standing != FileStanding::readable) return store;
  if (auto file = readPreferenceFile(QByteArray::fromStdString(read.bytes))) {
    store->_state->file = *std::move(file);
    return store;
  }
  // Keep the damaged file for the user instead of overwriting it with the
  // next write; the run starts with no saved values. Where it cannot be
  // moved aside, it is left where it is, and alone.
  const QString aside = path + QStringLiteral(".corrupt");
  QFile::remove(aside);
  if (!QFile::rename(path, aside)) store->_state->leaveFileAlone = true;
  return store;
}

std::optional<std::string> FilePreferenceStore::readString(std::string_view key) const {
  return lookup<std::string>(_state->file.values, key);
}

std::optional<bool> FilePreferenceStore::readBool(std::string_view key) const {
  return lookup<bool>(_state->file.values, key);
}

QFuture<bool> FilePreferenceStore::writeString(std::string_view key, std::string value) {
  _state->file.values.insert_or_assign(std::string(key), std::move(value));
  return persist();
}

QFuture<bool> FilePreferenceStore::writeBool(std::string_view key, bool value) {
  _state->file.values.insert_or_assign(std::string(key), value);
  return persist();
}

QFuture<bool> FilePreferenceStore::persist() {
  if (_state->leaveFileAlone) return QtFuture::makeReadyFuture(false);
  // Serialised here, on the caller's thread; only the disk work moves out.
  QByteArray bytes = writePreferenceFile(_state->file);
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> future = promise->future();
  promise->start();
  _state->writer.start([path = _path, bytes = std::move(bytes), promise] {
    bool ok = QDir().mkpath(QFileInfo(path).absolutePath());
    if (ok) {
      // QSaveFile writes a temporary file and renames it over the old one
      // only once every byte is written and flushed: a crash or a failed
      // write at any moment leaves either the old or the new file. A
      // failed write leaves the values in memory, and the next write
      // carries them all.
      QSaveFile file(path);
      ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    promise->addResult(ok);
    promise->finish();
  });
  return future;
}

void FilePreferenceStore::waitForPersisted() { _state->writer.waitForDone(); }

std::optional<std::string> MemoryPreferenceStore::readString(std::string_view key) const {
  return lookup<std::string>(_values, key);
}

std::optional<bool> MemoryPreferenceStore::readBool(std::string_view key) const {
  return lookup<bool>(_values, key);
}

QFuture<bool> MemoryPreferenceStore::writeString(std::string_view key, std::string value) {
  _values.insert_or_assign(std::string(key), std::move(value));
  ++_writes;
  return QtFuture::makeReadyFuture(true);
}

QFuture<bool> MemoryPreferenceStore::writeBool(std::string_view key, bool value) {
  _values.insert_or_assign(std::string(key), value);
  ++_writes;
  return QtFuture::makeReadyFuture(true);
}

}  // namespace orvanta
