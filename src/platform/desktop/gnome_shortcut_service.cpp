#include "platform/desktop/gnome_shortcut_service.h"

// Qt's `signals` keyword is a field name in GIO's D-Bus headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QByteArray>

#include <utility>

namespace orvanta {

bool runsOrvanta(QStringView command) {
  const QStringView rest = command.trimmed();
  QStringView first;
  if (rest.startsWith(u'\'') || rest.startsWith(u'"')) {
    // A quoted program name, as a path with spaces is kept.
    const qsizetype close = rest.indexOf(rest.front(), 1);
    if (close < 0) return false;
    first = rest.sliced(1, close - 1);
  } else {
    const qsizetype end = rest.indexOf(u' ');
    first = end < 0 ? rest : rest.first(end);
  }
  const qsizetype slash = first.lastIndexOf(u'/');
  return (slash < 0 ? first : first.sliced(slash + 1)) == gnomeShortcutCommand;
}

std::optional<std::size_t> ownGnomeShortcut(const std::vector<GnomeCustomShortcut>& shortcuts) {
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    if (runsOrvanta(shortcuts[i].command)) return i;
  }
  return std::nullopt;
}

bool acceleratorsTake(const QStringList& accelerators, const KeyCombination& keys) {
  const KeyCombination wanted = normalized(keys);
  for (const QString& accelerator : accelerators) {
    if (parseGnomeAccelerator(accelerator) == wanted) return true;
  }
  return false;
}

bool isSettingsPath(QStringView path) {
  return path.startsWith(u'/') && path.endsWith(u'/') && !path.contains(QStringView(u"//"));
}

QString freeGnomeShortcutPath(const QStringList& listed) {
  for (int n = 0;; ++n) {
    QString path = gnomeCustomShortcutFolder + QStringLiteral("custom%1/").arg(n);
    if (!listed.contains(path)) return path;
  }
}

QString gnomeTriggerText(QStringView binding) {
  const QStringView trimmed = binding.trimmed();
  if (trimmed.isEmpty()) return {};
  if (const auto keys = parseGnomeAccelerator(trimmed)) return keyCapText(*keys);
  return trimmed.toString();
}

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, GObjectUnref>;

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// Nothing for a schema that is not installed: GSettings aborts the process
// on one it cannot find.
Schema installedSchema(const QString& id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  return Schema(g_settings_schema_source_lookup(source, id.toUtf8().constData(), TRUE));
}

QString stringOf(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  QString text = QString::fromUtf8(value);
  g_free(value);
  return text;
}

QStringList stringsOf(GVariant* value) {
  QStringList strings;
  gsize count = 0;
  const gchar** items = g_variant_get_strv(value, &count);
  for (gsize i = 0; i < count; ++i) strings.append(QString::fromUtf8(items[i]));
  g_free(items);
  return strings;
}

QStringList listedPaths(GSettings* mediaKeys) {
  GVariant* value = g_settings_get_value(mediaKeys, "custom-keybindings");
  QStringList paths = stringsOf(value);
  g_variant_unref(value);
  return paths;
}

Settings entryAt(GSettingsSchema* entrySchema, const QString& path) {
  return Settings(g_settings_new_full(entrySchema, nullptr, path.toUtf8().constData()));
}

std::vector<GnomeCustomShortcut> customShortcuts(GSettingsSchema* entrySchema, const QStringList& paths) {
  std::vector<GnomeCustomShortcut> shortcuts;
  for (const QString& path : paths) {
    if (!isSettingsPath(path)) continue;
    const Settings entry = entryAt(entrySchema, path);
    shortcuts.push_back({path, stringOf(entry.get(), "command"), stringOf(entry.get(), "binding")});
  }
  return shortcuts;
}

// Every accelerator a schema's keys hold, read as strings or lists of them;
// a key of any other type holds none.
QStringList acceleratorsOf(const QString& schemaId) {
  QStringList accelerators;
  const Schema schema = installedSchema(schemaId);
  if (!schema) return accelerators;
  const Settings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
  gchar** keys = g_settings_schema_list_keys(schema.get());
  for (gchar** key = keys; *key; ++key) {
    // Paths, not accelerators.
    if (g_strcmp0(*key, "custom-keybindings") == 0) continue;
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), *key);
    const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey);
    const bool isString = g_variant_type_equal(type, G_VARIANT_TYPE_STRING);
    const bool isStrings = g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY);
    g_settings_schema_key_unref(schemaKey);
    if (!isString && !isStrings) continue;
    GVariant* value = g_settings_get_value(settings.get(), *key);
    if (isString) {
      accelerators.append(QString::fromUtf8(g_variant_get_string(value, nullptr)));
    } else {
      accelerators.append(stringsOf(value));
    }
    g_variant_unref(value);
  }
  g_strfreev(keys);
  return accelerators;
}

void setString(GSettings* settings, const char* key, const QString& value) {
  g_settings_set_string(settings, key, value.toUtf8().constData());
}

}  // namespace

// Follows the media-keys list and the entry of ours in it, and tells the
// listener the entry's key each time it changes.
struct GnomeShortcutService::Watch {
  Watch(GnomeShortcutService& service, QString identifier, Schema entrySchema, Settings mediaKeys)
      : _service(service), _identifier(std::move(identifier)), _entrySchema(std::move(entrySchema)),
        _mediaKeys(std::move(mediaKeys)) {
    // GSettings tells a change only of a key read after its handler was
    // connected: follow() reads both.
    g_signal_connect(_mediaKeys.get(), "changed::custom-keybindings", G_CALLBACK(&Watch::onChanged), this);
  }
  ~Watch() {
    g_signal_handlers_disconnect_by_data(_mediaKeys.get(), this);
    if (_entry) g_signal_handlers_disconnect_by_data(_entry.get(), this);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Finds the entry of ours again and reports its key when it differs
  // from the one last reported. Gives the key.
  QString follow() {
    const std::vector<GnomeCustomShortcut> shortcuts = customShortcuts(_entrySchema.get(), listedPaths(_mediaKeys.get()));
    const auto own = ownGnomeShortcut(shortcuts);
    const QString path = own ? shortcuts[*own].path : QString();
    if (path != _entryPath) {
      if (_entry) g_signal_handlers_disconnect_by_data(_entry.get(), this);
      _entry.reset();
      _entryPath = path;
      if (!path.isEmpty()) {
        _entry = entryAt(_entrySchema.get(), path);
        g_signal_connect(_entry.get(), "changed", G_CALLBACK(&Watch::onChanged), this);
      }
    }
    const QString trigger =
        _entry && runsOrvanta(stringOf(_entry.get(), "command")) ? gnomeTriggerText(stringOf(_entry.get(), "binding"))
                                                                  : QString();
    if (!_reported || trigger != _trigger) {
      _reported = true;
      _trigger = trigger;
      if (_service._listener) _service._listener->onHotKeyTriggerChanged(_identifier, trigger);
    }
    return trigger;
  }

 private:
  static void onChanged(GSettings*, gchar*, gpointer self) {
    Watch* watch = static_cast<Watch*>(self);
    // The entry's command no longer running this program, or the entry
    // left the list, makes another entry (or none) ours.
    watch->follow();
  }

  GnomeShortcutService& _service;
  const QString _identifier;
  Schema _entrySchema;
  Settings _mediaKeys;
  QString _entryPath;
  Settings _entry;
  bool _reported = false;
  QString _trigger;
};

GnomeShortcutService::GnomeShortcutService() = default;
GnomeShortcutService::~GnomeShortcutService() = default;

void GnomeShortcutService::setListener(HotKeyListener* listener) { _listener = listener; }

QCoro::Task<> GnomeShortcutService::unregisterAll() {
  _watch.reset();
  co_return;
}

QCoro::Task<> GnomeShortcutService::registerHotKey(const HotKey& hotKey) {
  _watch.reset();
  Schema mediaKeysSchema = installedSchema(gnomeMediaKeysSchema);
  Schema entrySchema = installedSchema(gnomeCustomShortcutSchema);
  if (!mediaKeysSchema || !entrySchema) throw HotKeyUnavailable("GNOME's custom shortcuts are not installed");
  const KeyCombination keys = keyCombinationOf(hotKey);
  const QString accelerator = gnomeAccelerator(keys);
  if (parseGnomeAccelerator(accelerator) != keys) throw HotKeyUnavailable("GNOME has no name for the key");

  Settings mediaKeys(g_settings_new_full(mediaKeysSchema.get(), nullptr, nullptr));
  const QStringList listed = listedPaths(mediaKeys.get());
  const std::vector<GnomeCustomShortcut> shortcuts = customShortcuts(entrySchema.get(), listed);
  const auto own = ownGnomeShortcut(shortcuts);

  const bool keepsEntry = own && (!hotKey.replacesDesktopChoice || parseGnomeAccelerator(shortcuts[*own].binding) == keys);
  if (!keepsEntry) {
    QStringList taken;
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
      if (i != own) taken.append(shortcuts[i].binding);
    }
    for (const QString& schema : gnomeShortcutSchemas) taken.append(acceleratorsOf(schema));
    if (acceleratorsTake(taken, keys)) {
      throw HotKeyUnavailable("another GNOME shortcut uses the keys", HotKeyUnavailable::Reason::held);
    }
    if (own) {
      const Settings entry = entryAt(entrySchema.get(), shortcuts[*own].path);
      setString(entry.get(), "binding", accelerator);
    } else {
      // The entry is whole before the list names it: the settings daemon
      // binds what the list names as soon as it changes.
      const QString path = freeGnomeShortcutPath(listed);
      const Settings entry = entryAt(entrySchema.get(), path);
      setString(entry.get(), "name", gnomeShortcutName);
      setString(entry.get(), "command", gnomeShortcutCommand);
      setString(entry.get(), "binding", accelerator);
      QByteArrayList paths;
      for (const QString& listedPath : listed) paths.append(listedPath.toUtf8());
      paths.append(path.toUtf8());
      std::vector<const gchar*> items;
      for (const QByteArray& p : paths) items.push_back(p.constData());
      items.push_back(nullptr);
      g_settings_set_strv(mediaKeys.get(), "custom-keybindings", items.data());
    }
    // Written before the run may end: the settings store takes writes in
    // the background.
    g_settings_sync();
  }

  _watch = std::make_unique<Watch>(*this, hotKey.identifier, std::move(entrySchema), std::move(mediaKeys));
  // An entry the user left without a key binds nothing; the watch goes on,
  // and tells a key given to it later.
  if (_watch->follow().isEmpty()) throw HotKeyUnavailable("GNOME's entry binds no key");
  co_return;
}

}  // namespace orvanta
