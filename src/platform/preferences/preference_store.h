#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvanta {

// The current user's persistent key-value store. Everything is loaded at
// open, so reads answer from memory; a write changes memory at once and
// persists in the background. Callers use bare keys; the medium keeps them
// under a namespace of the program's own.
class PreferenceStore {
 public:
  using Value = std::variant<std::string, bool>;
  using Values = std::map<std::string, Value, std::less<>>;

  virtual ~PreferenceStore() = default;

  // Opens the store of the current user under the XDG config directory,
  // without waiting on whatever stands there. A missing file is an empty
  // store; a corrupt one is moved aside and the store starts empty; one
  // that cannot be read (no permission, a directory, a FIFO, past 1 MiB)
  // starts empty and is never written over: values then live in memory.
  static QCoro::Task<std::shared_ptr<PreferenceStore>> open();

  virtual std::optional<std::string> readString(std::string_view key) const = 0;
  virtual std::optional<bool> readBool(std::string_view key) const = 0;
  // Both change the value in memory at once and complete with true once
  // it is safely on disk, false when it could not be kept there (the old
  // file then stands as it was). Callers may ignore the completion.
  virtual QFuture<bool> writeString(std::string_view key, std::string value) = 0;
  virtual QFuture<bool> writeBool(std::string_view key, bool value) = 0;
};

// The store kept in one JSON file, replaced atomically on every write.
class FilePreferenceStore final : public PreferenceStore {
 public:
  // Where the current user's store lives.
  static QString defaultPath();
  // Loads the file at `path` now.
  static std::shared_ptr<FilePreferenceStore> load(const QString& path);

  ~FilePreferenceStore() override;

  std::optional<std::string> readString(std::string_view key) const override;
  std::optional<bool> readBool(std::string_view key) const override;
  QFuture<bool> writeString(std::string_view key, std::string value) override;
  QFuture<bool> writeBool(std::string_view key, bool value) override;

  const QString& path() const { return _path; }
  // Blocks until every write started so far has finished.
  void waitForPersisted();

  // The prefix of the program's keys in the file.
  static constexpr std::string_view keyPrefix = "orvanta.";

 private:
  struct State;
  explicit FilePreferenceStore(QString path);
  QFuture<bool> persist();

  QString _path;
  std::unique_ptr<State> _state;
};

// A store in memory only, for tests and for a run whose store cannot be kept.
class MemoryPreferenceStore final : public PreferenceStore {
 public:
  std::optional<std::string> readString(std::string_view key) const override;
  std::optional<bool> readBool(std::string_view key) const override;
  QFuture<bool> writeString(std::string_view key, std::string value) override;
  QFuture<bool> writeBool(std::string_view key, bool value) override;

  int writeCount() const { return _writes; }

 private:
  Values _values;
  int _writes = 0;
};

}  // namespace orvanta
