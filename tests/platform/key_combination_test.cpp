// The names of a summoning key on every path: the stored text, the hint,
// GNOME's accelerators, the portal's triggers and the keys the panel sees.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "platform/desktop/key_combination.h"

namespace orvanta {

// GoogleTest prints a combination byte by byte without this.
void PrintTo(const KeyCombination& keys, std::ostream* out) { *out << keyCombinationText(keys).toStdString(); }

namespace {

// The upper 16 bits hold the HID usage page and the lower 16 the key: 0x0007000E is key 0x0E of
// page 7.
constexpr std::uint32_t usageK = 0x0007000E;
constexpr std::uint32_t usageF1 = 0x0007003A;
// HID puts 0 after 9: the keys 1 to 9 run from 0x1E to 0x26 and 0 follows at 0x27, so a digit's
// usage is not simply a base plus the digit.
constexpr std::uint32_t usage0 = 0x00070027;
constexpr std::uint32_t usage1 = 0x0007001E;

const KeyCombination ctrlAltSpace{usbHidSpace, {KeyModifier::control, KeyModifier::alt}};
const KeyCombination superSpace{usbHidSpace, {KeyModifier::meta}};
const KeyCombination ctrlAltK{usageK, {KeyModifier::control, KeyModifier::alt}};
const KeyCombination ctrlShiftF1{usageF1, {KeyModifier::control, KeyModifier::shift}};

TEST(KeyCombination, ReadsTheTextsPeopleType) {
  // An expected nullopt means the text must be refused whole, never read in part. "Ctrl++K" has an
  // empty part between its plus signs, "Ctrl+Ctrl+K" repeats a modifier and "Ctrl+K+J" has two
  // keys. Order, case and spaces around the plus do not matter, and the Spanish key name is read
  // too.
  const std::vector<std::pair<QString, std::optional<KeyCombination>>> cases{
      {"Ctrl+Alt+Space", ctrlAltSpace},
      {"ctrl + alt + space", ctrlAltSpace},
      {"Alt+Control+Espacio", ctrlAltSpace},
      {"Super+Space", superSpace},
      {"Meta+space", superSpace},
      {"Ctrl+Alt+k", ctrlAltK},
      {"Shift+Ctrl+F1", ctrlShiftF1},
      {"Ctrl+0", KeyCombination{usage0, {KeyModifier::control}}},
      {"Alt+1", KeyCombination{usage1, {KeyModifier::alt}}},
      // A key alone, or with Shift alone, would take a key from typing.
      {"Space", std::nullopt},
      {"Shift+K", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"Ctrl+K+J", std::nullopt},
      {"Ctrl+Ctrl+K", std::nullopt},
      {"Ctrl++K", std::nullopt},
      {"Ctrl+Hyper+K", std::nullopt},
      {"Ctrl+Alt+Delete", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // The rows share this one line, so the streamed text is what tells which of them failed.
    EXPECT_EQ(parseKeyCombination(text), expected) << text.toStdString();
  }
}

TEST(KeyCombination, EveryPathNamesTheKeyItsOwnWay) {
  // One combination with the five texts made from it. The stored text keeps English names, while
  // cap and spoken are Spanish. The letter K is upper case in those three but lower case for GNOME
  // and the portal.
  struct Case {
    KeyCombination keys;
    QString text, cap, spoken, gnome, portal;
  };
  const std::vector<Case> cases{
      {ctrlAltSpace, "Ctrl+Alt+Space", "Ctrl + Alt + Espacio", "Control más Alt más Espacio", "<Control><Alt>space",
       "CTRL+ALT+space"},
      {superSpace, "Super+Space", "Súper + Espacio", "Súper más Espacio", "<Super>space", "LOGO+space"},
      {ctrlAltK, "Ctrl+Alt+K", "Ctrl + Alt + K", "Control más Alt más K", "<Control><Alt>k", "CTRL+ALT+k"},
      {ctrlShiftF1, "Ctrl+Shift+F1", "Ctrl + Mayús + F1", "Control más Mayúsculas más F1", "<Control><Shift>F1",
       "CTRL+SHIFT+F1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyCombinationText(c.keys), c.text);
    EXPECT_EQ(keyCapText(c.keys), c.cap);
    EXPECT_EQ(spokenKeyText(c.keys), c.spoken);
    EXPECT_EQ(gnomeAccelerator(c.keys), c.gnome);
    EXPECT_EQ(portalTriggerOf(c.keys), c.portal);
    // Each stored form reads back as the same combination.
    EXPECT_EQ(parseKeyCombination(c.text), c.keys);
    // The accelerator must survive the round trip, since it is read back as well as written; the
    // portal's trigger is only checked in the writing direction.
    EXPECT_EQ(parseGnomeAccelerator(c.gnome), c.keys);
  }
}

TEST(KeyCombination, ReadsGnomesAcceleratorsInAnyOfGtksSpellings) {
  // Primary, Ctrl and Control must all give the same modifier, and Mod4 the same as Super. An
  // unclosed bracket, or modifiers with no key after them, gives nothing.
  const std::vector<std::pair<QString, std::optional<KeyCombination>>> cases{
      {"<Primary><Alt>space", ctrlAltSpace},
      {"<Ctrl><Alt>space", ctrlAltSpace},
      {"<Alt><Control>space", ctrlAltSpace},
      {"<Control><Alt>Space", ctrlAltSpace},
      {"<Super>k", KeyCombination{usageK, {KeyModifier::meta}}},
      {"<Super>K", KeyCombination{usageK, {KeyModifier::meta}}},
      {"<Mod4>space", superSpace},
      // Whatever this program cannot name is not its key.
      {"", std::nullopt},
      {"disabled", std::nullopt},
      {"<Control><Alt>Delete", std::nullopt},
      {"<Hyper>space", std::nullopt},
      {"<Control><Alt", std::nullopt},
      {"<Control>", std::nullopt},
  };
  for (const auto& [accelerator, expected] : cases) {
    EXPECT_EQ(parseGnomeAccelerator(accelerator), expected) << accelerator.toStdString();
  }
}

TEST(KeyCombination, APressInThePanelMakesACombinationOnlyWithANamedKey) {
  EXPECT_EQ(keyCombinationOfKeyPress(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier), ctrlAltSpace);
  EXPECT_EQ(keyCombinationOfKeyPress(Qt::Key_K, Qt::AltModifier | Qt::ControlModifier), ctrlAltK);
  EXPECT_EQ(keyCombinationOfKeyPress(Qt::Key_F1, Qt::ShiftModifier | Qt::ControlModifier), ctrlShiftF1);
  // Pressing Ctrl by itself arrives as a key press of its own with the modifier already set. It
  // must give nothing, or a combination would be taken before its main key is down.
  EXPECT_EQ(keyCombinationOfKeyPress(Qt::Key_Control, Qt::ControlModifier), std::nullopt);
  EXPECT_EQ(keyCombinationOfKeyPress(Qt::Key_Escape, Qt::NoModifier), std::nullopt);
  // A key alone is a combination; whether it may summon is asked apart.
  const auto alone = keyCombinationOfKeyPress(Qt::Key_K, Qt::NoModifier);
  // Stops the test here if there is no value, because the next line dereferences it.
  ASSERT_TRUE(alone);
  EXPECT_FALSE(isSummoningCombination(*alone));
  EXPECT_TRUE(isSummoningCombination(ctrlAltK));
}

TEST(KeyCombination, X11KeysymsOfTheNamedKeys) {
  // Keysyms of Latin characters equal their character codes, so the letter is expected as 0x6b,
  // the lower-case k, and the digit 0 as 0x30. Function keys have no character and lie in the
  // 0xff00 range.
  EXPECT_EQ(x11KeysymOf(usbHidSpace), 0x20u);
  EXPECT_EQ(x11KeysymOf(usageK), 0x6bu);
  EXPECT_EQ(x11KeysymOf(usage0), 0x30u);
  EXPECT_EQ(x11KeysymOf(usageF1), 0xffbeu);
  // A usage outside the named keys gives no keysym at all, rather than some number a caller might
  // go on to grab.
  EXPECT_EQ(x11KeysymOf(0x0007004C), std::nullopt);
}

}  // namespace
}  // namespace orvanta

