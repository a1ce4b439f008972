#pragma once

// The preference file's format, apart from any disk: one JSON object whose
// keys under the program's prefix hold our values (strings or booleans;
// ours of another type are dropped), while every other entry belongs to
// someone else and is written back as it was.

#include <QByteArray>
#include <QJsonObject>

#include <optional>

#include "platform/preferences/preference_store.h"

namespace orvanta {

struct PreferenceFile {
  PreferenceStore::Values values;
  QJsonObject foreign;
};

// Nothing when the bytes are not one JSON object.
std::optional<PreferenceFile> readPreferenceFile(const QByteArray& bytes);

QByteArray writePreferenceFile(const PreferenceFile& file);

}  // namespace orvanta
