// The decisions behind GNOME's custom shortcut, over plain data: which
// entry is ours, whether the keys are taken, where a new entry goes and
// what the hint names.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/desktop/gnome_shortcut_service.h"

namespace orvanta {
namespace {

// Only the first word counts, split as a shell would, so quotes hold a path with spaces together.
// Its last path element must be exactly "orvanta": a folder of that name, a longer name or a later
// argument does not make the entry ours. A quote left open makes the command unreadable, hence not
// ours.
TEST(GnomeShortcut, OursIsAnEntryWhoseFirstWordRunsOrvanta) {
  struct Case {
    const char* command;
    bool ours;
  };
  for (const Case& c : std::vector<Case>{
           {"orvanta", true},
           {"  orvanta  ", true},
           {"/usr/bin/orvanta", true},
           {"/opt/orvanta/bin/orvanta --hidden", true},
           {"'/home/ana/Mis programas/orvanta'", true},
           {"'/home/ana/Mis programas/orvanta' --hidden", true},
           {"'/home/orvanta/Mis programas/calc' orvanta", false},
           {"\"orvanta\"", true},
           {"orvanta-beta", false},
           {"/usr/bin/orvanta2", false},
           {"/home/orvanta/bin/calc", false},
           {"gnome-calculator orvanta", false},
           {"'orvanta", false},
           {"", false},
       }) {
    EXPECT_EQ(runsOrvanta(QString::fromUtf8(c.command)), c.ours) << c.command;
  }
}

// The result is an index into the list, or nothing. `copy` also runs orvanta but has other keys,
// so picking it instead of `ours` would follow the wrong binding.
TEST(GnomeShortcut, TheFirstEntryThatRunsOrvantaIsOurs) {
  const GnomeCustomShortcut user{"/p/custom0/", "gnome-terminal", "<Super>t"};
  const GnomeCustomShortcut ours{"/p/custom1/", "/usr/bin/orvanta", "<Super>k"};
  const GnomeCustomShortcut copy{"/p/custom2/", "orvanta", "<Control><Alt>space"};
  struct Case {
    const char* name;
    std::vector<GnomeCustomShortcut> shortcuts;
    std::optional<std::size_t> own;
  };
  for (const Case& c : std::vector<Case>{
           {"none listed", {}, std::nullopt},
           {"only the user's", {user}, std::nullopt},
           {"after the user's", {user, ours}, 1},
           {"two of ours: the first", {user, ours, copy}, 1},
       }) {
    EXPECT_EQ(ownGnomeShortcut(c.shortcuts), c.own) << c.name;
  }
}

// Accelerators are compared by meaning, not as text: "<Alt><Primary>Space" equals
// "<Control><Alt>space". The modifiers must match exactly, one more or one less being a different
// shortcut. Strings that name no key combination, such as a settings path or an empty one, are
// passed over without hiding a match later in the list.
TEST(GnomeShortcut, KeysAreTakenByAnyAcceleratorNamingTheSameKeys) {
  const KeyCombination ctrlAltSpace = defaultKeyCombination();
  struct Case {
    const char* name;
    QStringList accelerators;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{
           {"none", {}, false},
           {"the same", {"<Control><Alt>space"}, true},
           {"another order and GTK's other names", {"<Alt><Primary>Space"}, true},
           {"among others", {"", "<Super>space", "XF86Keyboard", "<Ctrl><Alt>space"}, true},
           {"one modifier more", {"<Control><Alt><Shift>space"}, false},
           {"one modifier less", {"<Alt>space"}, false},
           {"another key", {"<Control><Alt>k"}, false},
           {"not an accelerator", {"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"}, false},
           {"a modifier key alone", {"Super_L"}, false},
       }) {
    EXPECT_EQ(acceleratorsTake(c.accelerators, ctrlAltSpace), c.taken) << c.name;
  }
}

// The lowest unused number wins, whatever the order of the list: with 1, 0 and 3 taken the answer
// is 2, not 4. Only paths in GNOME's own folder use up a number, so "/elsewhere/custom0/" leaves 0
// free.
TEST(GnomeShortcut, ANewEntryTakesTheFirstFreeCustomNumber) {
  const QString folder = gnomeCustomShortcutFolder;
  struct Case {
    const char* name;
    QStringList listed;
    QString path;
  };
  for (const Case& c : std::vector<Case>{
           {"empty", {}, folder + "custom0/"},
           {"after two", {folder + "custom0/", folder + "custom1/"}, folder + "custom2/"},
           {"a gap", {folder + "custom1/", folder + "custom0/", folder + "custom3/"}, folder + "custom2/"},
           {"other names", {folder + "orvanta/", "/elsewhere/custom0/"}, folder + "custom0/"},
       }) {
    EXPECT_EQ(freeGnomeShortcutPath(c.listed), c.path) << c.name;
  }
}

// A path must begin and end with a slash and have no two slashes in a row; "/" alone meets all of
// that. The service asks this before opening a listed entry, since the list may contain any text.
TEST(GnomeShortcut, OnlyPathsGSettingsAcceptsAreRead) {
  EXPECT_TRUE(isSettingsPath(u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"));
  EXPECT_TRUE(isSettingsPath(u"/a/"));
  EXPECT_TRUE(isSettingsPath(u"/"));
  for (const char16_t* path : {u"", u"custom0/", u"/org/custom0", u"/org//custom0/"}) {
    EXPECT_FALSE(isSettingsPath(path)) << QString::fromUtf16(path).toStdString();
  }
}

// Known keys are shown in the program's Spanish names. A binding it cannot name is shown as it
// stands, so the hint still tells the user something, and a blank one gives an empty text, meaning
// no key.
TEST(GnomeShortcut, TheHintNamesTheEntrysKeys) {
  struct Case {
    const char* binding;
    QString trigger;
  };
  for (const Case& c : std::vector<Case>{
           {"<Control><Alt>space", QStringLiteral("Ctrl + Alt + Espacio")},
           {"<Super>k", QStringLiteral("Súper + K")},
           {"<Primary><Shift>F1", QStringLiteral("Ctrl + Mayús + F1")},
           // A key this program has no name for, in GNOME's own words.
           {"<Control>XF86Calculator", QStringLiteral("<Control>XF86Calculator")},
           {"", QString()},
           {"  ", QString()},
       }) {
    EXPECT_EQ(gnomeTriggerText(QString::fromUtf8(c.binding)), c.trigger) << c.binding;
  }
}

}  // namespace
}  // namespace orvanta
