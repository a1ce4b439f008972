/*
 * Reading splits one JSON object into our entries, with the prefix cut from their names, and
 * foreign ones; writing puts the prefix back and merges both, so a caller changes values between
 * the two and keeps foreign intact.
 */
#include "platform/preferences/preference_file.h"

#include <QJsonDocument>
#include <QString>

#include <string>
#include <string_view>

namespace orvanta {

namespace {

QString prefix() {
  constexpr std::string_view p = FilePreferenceStore::keyPrefix;
  // The size is passed because a string_view need not end in a NUL.
  return QString::fromUtf8(p.data(), qsizetype(p.size()));
}

}  // namespace

std::optional<PreferenceFile> readPreferenceFile(const QByteArray& bytes) {
  QJsonParseError error{};
  const auto document = QJsonDocument::fromJson(bytes, &error);
  // Empty input is a parse error too, so it gives nullopt rather than an empty file.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  PreferenceFile file;
  const QJsonObject object = document.object();
  const QString ours = prefix();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.key().startsWith(ours)) {
      file.foreign.insert(it.key(), it.value());
      continue;
    }
    std::string key = it.key().mid(ours.size()).toStdString();
    if (it.value().isString()) {
      file.values.emplace(std::move(key), it.value().toString().toStdString());
    } else if (it.value().isBool()) {
      file.values.emplace(std::move(key), it.value().toBool());
    }
  }
  return file;
}

QByteArray writePreferenceFile(const PreferenceFile& file) {
  // Foreign entries read above never carry the prefix, so the inserts below cannot overwrite them.
  QJsonObject object = file.foreign;
  const QString ours = prefix();
  for (const auto& [key, value] : file.values) {
    const QString name = ours + QString::fromStdString(key);
    if (const auto* text = std::get_if<std::string>(&value)) {
      object.insert(name, QString::fromStdString(*text));
    } else {
      object.insert(name, std::get<bool>(value));
    }
  }
  // QJsonObject sorts its keys, so the order in the file read is not kept.
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

}  // namespace orvanta
