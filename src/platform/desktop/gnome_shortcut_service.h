#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/hotkey_service.h"
#include "platform/desktop/key_combination.h"

namespace orvanta {

// GNOME's custom shortcuts as its settings keep them: a list of settings
// paths in the media-keys schema, each path holding a name, the command the
// shortcut runs and its accelerator.
inline const QString gnomeMediaKeysSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
inline const QString gnomeCustomShortcutSchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
inline const QString gnomeCustomShortcutFolder =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// The schemas whose keys hold GNOME's own shortcuts, as accelerators or
// lists of them; a schema that is not installed has none.
inline const QStringList gnomeShortcutSchemas{
    QStringLiteral("org.gnome.desktop.wm.keybindings"),     QStringLiteral("org.gnome.shell.keybindings"),
    QStringLiteral("org.gnome.mutter.keybindings"),         QStringLiteral("org.gnome.mutter.wayland.keybindings"),
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
};

// What a new entry of ours holds, beside its accelerator.
inline const QString gnomeShortcutName = QStringLiteral("Orvanta");
inline const QString gnomeShortcutCommand = QStringLiteral("orvanta");

struct GnomeCustomShortcut {
  QString path;
  QString command;
  QString binding;
};

// The command starts this program: its first word's base name is
// `orvanta` ("orvanta", "/usr/bin/orvanta --hidden", "'orvanta'").
bool runsOrvanta(QStringView command);

// The first listed entry that runs this program: the one entry that is
// ours. Every other entry is the user's, or another program's.
std::optional<std::size_t> ownGnomeShortcut(const std::vector<GnomeCustomShortcut>& shortcuts);

// Some accelerator in the list, as GNOME's settings hold them, names the
// same keys.
bool acceleratorsTake(const QStringList& accelerators, const KeyCombination& keys);

// A path GSettings accepts for a relocatable schema: absolute, ending in
// '/', without an empty element. GSettings aborts the process on any other.
bool isSettingsPath(QStringView path);

// The path for a new entry: the first `customN` under the custom shortcuts'
// folder that the list does not hold, as GNOME Settings names them.
QString freeGnomeShortcutPath(const QStringList& listed);

// What the hint names for an entry's accelerator: the key cap, or GNOME's
// own words for a key this program has no name for; empty when the entry
// binds no key.
QString gnomeTriggerText(QStringView binding);

// The summoning key as a GNOME custom shortcut that runs `orvanta`, for a
// GNOME session whose portal has no shortcuts: the key then starts the
// program, which hands over to the running one, so key presses never
// come through here. The entry stays after the run (it starts the program
// after quit too); it is made once, and from then on the user's own
// choice of its key in GNOME Settings wins, unless the user has just chosen
// a key in this program (HotKey::replacesDesktopChoice).
class GnomeShortcutService final : public HotKeyService {
 public:
  GnomeShortcutService();
  ~GnomeShortcutService() override;
  GnomeShortcutService(const GnomeShortcutService&) = delete;
  GnomeShortcutService& operator=(const GnomeShortcutService&) = delete;

  void setListener(HotKeyListener* listener) override;
  // Stops following the entry; the entry itself stays.
  QCoro::Task<> unregisterAll() override;
  // Fails with cannotBind without GNOME's media-keys schema, and with held
  // when another shortcut uses the keys and there is no entry of ours yet.
  // Once it succeeds, the listener hears the entry's key, then every later
  // change of it (an empty trigger once no key is bound).
  QCoro::Task<> registerHotKey(const HotKey& hotKey) override;

 private:
  struct Watch;
  HotKeyListener* _listener = nullptr;
  std::unique_ptr<Watch> _watch;
};

}  // namespace orvanta
