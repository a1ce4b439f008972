// GNOME's custom shortcut through GSettings, against the schemas the
// system has installed, kept in a key file under a temporary
// XDG_CONFIG_HOME: no GNOME, no bus, no display.

#include <gtest/gtest.h>

// Qt's `signals` keyword is a field name in GIO's D-Bus headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/desktop/gnome_shortcut_service.h"
#include "task_failure.h"

namespace orvanta {
namespace {

using orvanta::testing::failureOf;

// Drops the one reference that g_settings_new hands its caller, so a Settings pointer owns exactly
// that reference and gives it up at the end of its scope.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// Has to be asked before g_settings_new, which ends the whole process when the schema is missing.
// The default source is null where no compiled schemas are found, and TRUE makes the lookup search
// the parent sources too. The lookup returns a reference of its own, released here; afterwards the
// pointer is only compared with null.
bool installed(const char* schema) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* found = source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
  if (found) g_settings_schema_unref(found);
  return found != nullptr;
}

// An empty path is for schemas with a fixed place of their own. The custom-keybinding schema is
// relocatable: it has no place until a path is given, so one schema serves every entry. The path
// must be one GSettings accepts, which is why TearDown filters with isSettingsPath first.
Settings settingsOf(const char* schema, const QString& path = {}) {
  return Settings(path.isEmpty() ? g_settings_new(schema) : g_settings_new_with_path(schema, path.toUtf8().constData()));
}

// The array ends in a null pointer and belongs to the caller; g_strfreev frees the strings
// together with the array, after they have been copied into the list.
QStringList strvOf(GSettings* settings, const char* key) {
  QStringList strings;
  gchar** items = g_settings_get_strv(settings, key);
  for (gchar** item = items; *item; ++item) strings.append(QString::fromUtf8(*item));
  g_strfreev(items);
  return strings;
}

// GSettings wants a null-terminated array of C strings. `bytes` owns the UTF-8 text and `items`
// only points into it, so `bytes` has to live until the call returns. An empty list becomes an
// array holding just the null, which stores an empty list.
void setStrv(GSettings* settings, const char* key, const QStringList& strings) {
  std::vector<QByteArray> bytes;
  for (const QString& s : strings) bytes.push_back(s.toUtf8());
  std::vector<const gchar*> items;
  for (const QByteArray& b : bytes) items.push_back(b.constData());
  items.push_back(nullptr);
  g_settings_set_strv(settings, key, items.data());
}

// The returned string is a fresh allocation, so it is copied into the QString before it is freed.
QString stringOf(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  const QString text = QString::fromUtf8(value);
  g_free(value);
  return text;
}

const QString folder = gnomeCustomShortcutFolder;

struct Entry {
  QString name;
  QString command;
  QString binding;
};

// Keeps each reported trigger in order instead of only the last one, so comparing the whole list
// also shows a report that came twice or not at all.
struct TriggerLog final : HotKeyListener {
  QStringList triggers;
  void onHotKeyEvent(const HotKeyEvent&) override {}
  void onHotKeyTriggerChanged(const QString& identifier, const QString& trigger) override {
    EXPECT_EQ(identifier, QStringLiteral("toggle-id"));
    triggers.append(trigger);
  }
};

// Ctrl+Alt+Space unless told otherwise. `replacesDesktopChoice` marks a key the user has just
// picked in this program: with it, registering overwrites the binding the entry already has;
// without it, that binding wins.
HotKey hotKey(std::uint32_t usage = usbHidSpace, std::vector<KeyModifier> modifiers = {KeyModifier::control,
                                                                                      KeyModifier::alt},
              bool replacesDesktopChoice = false) {
  HotKey key{usage, std::move(modifiers), HotKeyScope::system, "toggle-id", "toggle", "Mostrar u ocultar Orvanta"};
  key.replacesDesktopChoice = replacesDesktopChoice;
  return key;
}

constexpr std::uint32_t usbHidK = 0x0007000E;

// Needs the environment that main sets, since it writes real GSettings keys. What a test changes
// through makeEntry and setGnomeKey is noted in _madePaths and _changedKeys for TearDown to undo.
// Tests that loop over cases also call TearDown themselves after each case, so it has to stand
// being run more than once.
class GnomeShortcutServiceTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The skip comes before settingsOf because creating a GSettings for a missing schema would end
    // the process and take the other tests with it.
    if (!installed(gnomeMediaKeysSchema.toUtf8().constData())) GTEST_SKIP() << "GNOME's media-keys schema is missing";
    _mediaKeys = settingsOf("org.gnome.settings-daemon.plugins.media-keys");
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp too; _mediaKeys is still null then and there
    // is nothing to undo.
    if (!_mediaKeys) return;
    // Every test starts from the schemas' defaults.
    for (const QString& path : strvOf(_mediaKeys.get(), "custom-keybindings") + _madePaths) {
      // A test may have listed malformed paths on purpose, such as "custom0" without slashes; no
      // GSettings object can be made for those.
      if (!isSettingsPath(path)) continue;
      const Settings entry = settingsOf("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path);
      for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
    }
    // Reset only after the loop, which takes the paths from this list: clearing it first would
    // hide the entries the service added by itself, since those are not in _madePaths.
    g_settings_reset(_mediaKeys.get(), "custom-keybindings");
    for (const auto& [schema, key] : _changedKeys) g_settings_reset(settingsOf(schema).get(), key);
    // Waits until the pending writes have reached the backend, so the next test or case does not
    // begin with them still on the way.
    g_settings_sync();
  }

  QStringList listed() { return strvOf(_mediaKeys.get(), "custom-keybindings"); }

  // Reads through a new GSettings object, so a test sees what was stored and not the state the
  // service keeps. A field never written gives the schema's default.
  Entry entryAt(const QString& path) {
    const Settings entry = settingsOf("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path);
    return {stringOf(entry.get(), "name"), stringOf(entry.get(), "command"), stringOf(entry.get(), "binding")};
  }

  // A shortcut made before the run, as GNOME Settings makes one.
  void makeEntry(const QString& path, const Entry& entry) {
    const Settings settings = settingsOf("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path);
    g_settings_set_string(settings.get(), "name", entry.name.toUtf8().constData());
    g_settings_set_string(settings.get(), "command", entry.command.toUtf8().constData());
    g_settings_set_string(settings.get(), "binding", entry.binding.toUtf8().constData());
    // The path joins the list last. A service already watching the list then finds the command and
    // the binding in place when it hears of the new entry; listing the path first would show it an
    // entry without a command.
    setStrv(_mediaKeys.get(), "custom-keybindings", listed() << path);
    _madePaths.append(path);
  }

  void setBinding(const QString& path, const char* binding) {
    const Settings settings = settingsOf("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding", path);
    g_settings_set_string(settings.get(), "binding", binding);
  }

  // The two names are kept as bare pointers until TearDown, so pass string literals or other text
  // that outlives the test.
  void setGnomeKey(const char* schema, const char* key, const QStringList& accelerators) {
    setStrv(settingsOf(schema).get(), key, accelerators);
    _changedKeys.emplace_back(schema, key);
  }

  // Runs the event loop, which dispatches GLib's sources, until `done`
  // holds or a second has passed.
  static bool within(const std::function<bool()>& done) {
    // Each round handles events for at most 20 ms and then asks `done` again, so a change is
    // noticed soon after it arrives. A `done` that never holds turns this into a plain wait of one
    // second, which is how a test shows that nothing more is reported.
    QDeadlineTimer deadline(1000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a change delivered in the last round before the deadline still counts.
    return done();
  }

  // Gives the refusal's reason, or nothing when the task succeeded. A foreign exception also gives
  // nothing but marks the test as failed on its own, so the two cases can be told apart in the
  // output.
  static std::optional<HotKeyUnavailable::Reason> refusalOf(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
      std::rethrow_exception(failure);
    } catch (const HotKeyUnavailable& unavailable) {
      return unavailable.reason();
    } catch (...) {
      ADD_FAILURE() << "not a HotKeyUnavailable";
    }
    return std::nullopt;
  }

  Settings _mediaKeys;
  // Paths written by makeEntry, reset even if the test has since taken them off the list.
  QStringList _madePaths;
  std::vector<std::pair<const char*, const char*>> _changedKeys;
};

// The second round is a new service over the settings the first one left, like a program restart:
// it has to find custom1 by its command and reuse it, or the list would grow to three. The user's
// custom0 must come through both rounds untouched.
TEST_F(GnomeShortcutServiceTest, AddsItsEntryOnceAndNamesItsKey) {
  // Shares the space key but not the modifiers, so it must not count as a conflict with
  // Ctrl+Alt+Space.
  setGnomeKey("org.gnome.desktop.wm.keybindings", "switch-input-source", {"<Super>space"});
  makeEntry(folder + "custom0/", {"Terminal", "gnome-terminal", "<Super>t"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first start" : "second start");
    GnomeShortcutService service;
    TriggerLog log;
    service.setListener(&log);
    EXPECT_EQ(failureOf(service.registerHotKey(hotKey())), nullptr);
    EXPECT_EQ(log.triggers, QStringList{"Ctrl + Alt + Espacio"});
    EXPECT_EQ(listed(), (QStringList{folder + "custom0/", folder + "custom1/"}));
    const Entry ours = entryAt(folder + "custom1/");
    EXPECT_EQ(ours.name, "Orvanta");
    EXPECT_EQ(ours.command, "orvanta");
    EXPECT_EQ(ours.binding, "<Control><Alt>space");
    const Entry users = entryAt(folder + "custom0/");
    EXPECT_EQ(users.command, "gnome-terminal");
    EXPECT_EQ(users.binding, "<Super>t");
  }
}

TEST_F(GnomeShortcutServiceTest, KeepsTheKeyTheUserGaveItsEntryUnlessTheUserJustChoseOne) {
  struct Case {
    const char* name;
    HotKey asked;
    const char* existing;
    const char* kept;
    const char* trigger;
  };
  for (const Case& c : std::vector<Case>{
           {"changed in GNOME Settings", hotKey(), "<Super>k", "<Super>k", "Súper + K"},
           {"a key this program cannot name", hotKey(), "<Super>XF86Calculator", "<Super>XF86Calculator",
            "<Super>XF86Calculator"},
           {"just chosen here", hotKey(usbHidK, {KeyModifier::control, KeyModifier::alt}, true), "<Super>k",
            "<Control><Alt>k", "Ctrl + Alt + K"},
       }) {
    SCOPED_TRACE(c.name);
    // Name and command differ from what the service writes for a new entry ("Orvanta", "orvanta").
    // The checks below therefore show both that the full path is recognised and that neither field
    // is rewritten, even when the binding is.
    makeEntry(folder + "custom4/", {"Calculadora", "/usr/local/bin/orvanta", c.existing});
    GnomeShortcutService service;
    TriggerLog log;
    service.setListener(&log);
    EXPECT_EQ(failureOf(service.registerHotKey(c.asked)), nullptr);
    EXPECT_EQ(listed(), QStringList{folder + "custom4/"});
    const Entry ours = entryAt(folder + "custom4/");
    EXPECT_EQ(ours.binding, c.kept);
    EXPECT_EQ(ours.name, "Calculadora");
    EXPECT_EQ(ours.command, "/usr/local/bin/orvanta");
    EXPECT_EQ(log.triggers, QStringList{c.trigger});
    // Clears custom4 and the list, so the next case does not start with this one's entry.
    TearDown();
  }
}

// Each case puts the same keys in another place where GNOME keeps shortcuts, some spelled
// differently: "<Primary>" for Control, or Alt written first. The refusal must be `held`, with no
// entry added and no trigger reported.
TEST_F(GnomeShortcutServiceTest, KeysAnotherShortcutUsesAreLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(GnomeShortcutServiceTest&)> arrange;
  };
  for (const Case& c : std::vector<Case>{
           {"the user's custom shortcut",
            [](GnomeShortcutServiceTest& t) {
              t.makeEntry(folder + "custom0/", {"Calc", "gnome-calculator", "<Primary><Alt>space"});
            }},
           {"the window manager's",
            [](GnomeShortcutServiceTest& t) {
              t.setGnomeKey("org.gnome.desktop.wm.keybindings", "activate-window-menu", {"<Control><Alt>space"});
            }},
           {"the shell's",
            [](GnomeShortcutServiceTest& t) {
              t.setGnomeKey("org.gnome.shell.keybindings", "toggle-overview", {"<Super>s", "<Alt><Control>space"});
            }},
           {"a media key's",
            [](GnomeShortcutServiceTest& t) {
              t.setGnomeKey("org.gnome.settings-daemon.plugins.media-keys", "calculator", {"<Control><Alt>space"});
            }},
       }) {
    SCOPED_TRACE(c.name);
    c.arrange(*this);
    // Taken after the arrangement, so it holds the user's entry in the first case and is empty in
    // the others.
    const QStringList before = listed();
    GnomeShortcutService service;
    TriggerLog log;
    service.setListener(&log);
    EXPECT_EQ(refusalOf(failureOf(service.registerHotKey(hotKey()))), HotKeyUnavailable::Reason::held);
    EXPECT_EQ(listed(), before);
    EXPECT_TRUE(log.triggers.isEmpty());
    if (!before.isEmpty()) {
      EXPECT_EQ(entryAt(before.front()).binding, "<Primary><Alt>space");
    }
    TearDown();
  }
}

// The conflict has to be found before anything is written. custom0 is ours and the request may
// replace its key, but custom1 already uses Ctrl+Alt+K; writing first would cost the user the
// working Ctrl+Alt+Space.
TEST_F(GnomeShortcutServiceTest, AKeyJustChosenThatAnotherShortcutUsesLeavesTheEntryAsItWas) {
  makeEntry(folder + "custom0/", {"Orvanta", "orvanta", "<Control><Alt>space"});
  makeEntry(folder + "custom1/", {"Terminal", "gnome-terminal", "<Control><Alt>k"});
  GnomeShortcutService service;
  EXPECT_EQ(refusalOf(failureOf(service.registerHotKey(hotKey(usbHidK, {KeyModifier::control, KeyModifier::alt}, true)))),
            HotKeyUnavailable::Reason::held);
  EXPECT_EQ(entryAt(folder + "custom0/").binding, "<Control><Alt>space");
  EXPECT_EQ(entryAt(folder + "custom1/").binding, "<Control><Alt>k");
}

TEST_F(GnomeShortcutServiceTest, FollowsTheEntryAsTheUserChangesItInGnomeSettings) {
  GnomeShortcutService service;
  TriggerLog log;
  service.setListener(&log);
  // The steps below only mean something with a registered key, so a failure here ends the test.
  ASSERT_EQ(failureOf(service.registerHotKey(hotKey())), nullptr);
  const QString ours = folder + "custom0/";
  struct Step {
    const char* name;
    std::function<void(GnomeShortcutServiceTest&)> change;
    QString trigger;
  };
  // The steps build on each other and their order matters: the entry can only be made again once
  // it has been removed. It comes back as custom7 instead of custom0, so the service must search
  // the list anew and not hold on to its old path.
  for (const Step& step : std::vector<Step>{
           {"another key", [&](GnomeShortcutServiceTest& t) { t.setBinding(ours, "<Super>k"); }, "Súper + K"},
           {"key cleared", [&](GnomeShortcutServiceTest& t) { t.setBinding(ours, ""); }, ""},
           {"a key again", [&](GnomeShortcutServiceTest& t) { t.setBinding(ours, "<Control><Alt>F5"); },
            "Ctrl + Alt + F5"},
           {"entry removed", [&](GnomeShortcutServiceTest& t) { setStrv(t._mediaKeys.get(), "custom-keybindings", {}); },
            ""},
           {"entry made again",
            [&](GnomeShortcutServiceTest& t) {
              t.makeEntry(folder + "custom7/", {"Orvanta", "orvanta", "<Super>o"});
            },
            "Súper + O"},
       }) {
    SCOPED_TRACE(step.name);
    // Emptied before each change, so the comparison below proves exactly one report per step. An
    // empty trigger is a report too: it says that no key is bound now.
    log.triggers.clear();
    step.change(*this);
    EXPECT_TRUE(within([&] { return !log.triggers.isEmpty(); }));
    EXPECT_EQ(log.triggers, QStringList{step.trigger});
  }
  // Forgotten: later changes are no longer heard, and the entry stays.
  EXPECT_EQ(failureOf(service.unregisterAll()), nullptr);
  log.triggers.clear();
  setBinding(folder + "custom7/", "<Super>p");
  // Lets a whole second of events pass; checking at once would succeed even if a notification were
  // still on its way.
  within([] { return false; });
  EXPECT_TRUE(log.triggers.isEmpty());
  EXPECT_EQ(listed(), QStringList{folder + "custom7/"});
}

// An empty binding on our own entry is treated as the user's choice: registering refuses with
// `cannotBind` and does not fill in Ctrl+Alt+Space. The service keeps watching after that refusal,
// so the key set later is still reported.
TEST_F(GnomeShortcutServiceTest, AnEntryWithoutAKeyBindsNothingUntilTheUserGivesItOne) {
  makeEntry(folder + "custom0/", {"Orvanta", "orvanta", ""});
  GnomeShortcutService service;
  TriggerLog log;
  service.setListener(&log);
  EXPECT_EQ(refusalOf(failureOf(service.registerHotKey(hotKey()))), HotKeyUnavailable::Reason::cannotBind);
  EXPECT_EQ(entryAt(folder + "custom0/").binding, "");
  EXPECT_EQ(listed(), QStringList{folder + "custom0/"});
  log.triggers.clear();
  setBinding(folder + "custom0/", "<Super>k");
  EXPECT_TRUE(within([&] { return !log.triggers.isEmpty(); }));
  EXPECT_EQ(log.triggers, QStringList{"Súper + K"});
}

// The first path lacks its slashes and the second has an empty element. Both are passed over when
// entries are read but stay in the list, which is not ours to tidy. The bare "custom0" does not
// use up number 0 either, so the new entry becomes custom0 in GNOME's folder.
TEST_F(GnomeShortcutServiceTest, ListedPathsGSettingsWouldRefuseAreSkipped) {
  setStrv(_mediaKeys.get(), "custom-keybindings", {"custom0", "/bad//path/"});
  GnomeShortcutService service;
  EXPECT_EQ(failureOf(service.registerHotKey(hotKey())), nullptr);
  EXPECT_EQ(listed(), (QStringList{"custom0", "/bad//path/", folder + "custom0/"}));
}

// Run by its own test, with XDG_DATA_DIRS naming no schemas at all.
TEST(GnomeShortcutServiceWithoutGnome, CannotBindWithoutGnomesSchemas) {
  // The reverse of the fixture's condition, and the reason this is a plain TEST: the fixture would
  // skip exactly where this one has to run.
  if (installed("org.gnome.settings-daemon.plugins.media-keys")) GTEST_SKIP() << "GNOME's schemas are installed";
  GnomeShortcutService service;
  try {
    testing::finish(service.registerHotKey(hotKey()));
    ADD_FAILURE() << "registered without GNOME";
  } catch (const HotKeyUnavailable& unavailable) {
    EXPECT_EQ(unavailable.reason(), HotKeyUnavailable::Reason::cannotBind);
  }
}

}  // namespace
}  // namespace orvanta

// The temporary folder is declared first and so removed last, after the tests and the application
// object are done with it. Both variables must be set before anything touches GSettings, because
// GIO chooses its default backend once and keeps it.
int main(int argc, char* argv[]) {
  // Before GIO picks its settings backend, once per process: a key file in
  // a folder of the test's own, never the user's settings.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("GSETTINGS_BACKEND", "keyfile");
  // `within` relies on this object to run the event loop that delivers the settings' change
  // signals.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
