#include "platform/preferences/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

namespace orvanta {

namespace {

template <class T>
std::optional<T> lookup(const PreferenceStore::Values& values, std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

}  // namespace

struct FilePreferenceStore::State {
  Values values;
  // Entries of the file outside our namespace, written back untouched.
  QJsonObject foreign;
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
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return store;
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(file.readAll(), &error);
  file.close();
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    // Keep the damaged file for the user instead of overwriting it with the
    // next write; the run starts with no saved values.
    const QString aside = path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    QFile::rename(path, aside);
    return store;
  }
  const QJsonObject object = document.object();
  const QString prefix = QString::fromUtf8(keyPrefix.data(), qsizetype(keyPrefix.size()));
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.key().startsWith(prefix)) {
      store->_state->foreign.insert(it.key(), it.value());
      continue;
    }
    const std::string key = it.key().mid(prefix.size()).toStdString();
    if (it.value().isString()) {
      store->_state->values.emplace(key, it.value().toString().toStdString());
    } else if (it.value().isBool()) {
      store->_state->values.emplace(key, it.value().toBool());
    }
  }
  return store;
}

std::optional<std::string> FilePreferenceStore::readString(std::string_view key) const {
  return lookup<std::string>(_state->values, key);
}

std::optional<bool> FilePreferenceStore::readBool(std::string_view key) const {
  return lookup<bool>(_state->values, key);
}

QFuture<bool> FilePreferenceStore::writeString(std::string_view key, std::string value) {
  _state->values.insert_or_assign(std::string(key), std::move(value));
  return persist();
}

QFuture<bool> FilePreferenceStore::writeBool(std::string_view key, bool value) {
  _state->values.insert_or_assign(std::string(key), value);
  return persist();
}

QFuture<bool> FilePreferenceStore::persist() {
  QJsonObject object = _state->foreign;
  for (const auto& [key, value] : _state->values) {
    const QString name = QString::fromUtf8(keyPrefix.data(), qsizetype(keyPrefix.size())) + QString::fromStdString(key);
    if (const auto* text = std::get_if<std::string>(&value)) {
      object.insert(name, QString::fromStdString(*text));
    } else {
      object.insert(name, std::get<bool>(value));
    }
  }
  // Serialised here, on the caller's thread; only the disk work moves out.
  QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> future = promise->future();
  promise->start();
  _state->writer.start([path = _path, bytes = std::move(bytes), promise] {
    bool ok = QDir().mkpath(QFileInfo(path).absolutePath());
    if (ok) {
      // QSaveFile writes a temporary file and renames it over the old one,
      // so a crash at any moment leaves either the old or the new file.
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
