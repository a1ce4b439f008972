/*
 * Translates a key and its modifiers between stored text, Spanish display and spoken text, GNOME
 * accelerators, portal triggers, X11 keysyms and Qt key presses. One table holds a row for each
 * key it can name: Space, A to Z, 0 to 9 and F1 to F12. The writers find the row by HID usage and
 * hand their own modifier words to spelled, which fixes the order. The readers go the other way:
 * they match a name or key code to a row, collect the modifiers and return them through
 * normalized.
 */
#include "platform/desktop/key_combination.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace orvanta {

namespace {

// One key every path can name.
struct KeyName {
  std::uint32_t usbHidUsage;
  // The stored form and GTK's name, which differ only for Space.
  QString text;
  // Lower case for letters: K is stored as "K" but written to GNOME and the portal as "k".
  QString gtk;
  // What the hint shows and a screen reader says.
  QString cap;
  // The keysym without Shift, so a letter has its lower-case code: 0x61 for A.
  std::uint32_t keysym;
  int qtKey;
};

constexpr std::uint32_t usagePage = 0x00070000;

std::vector<KeyName> makeKeyNames() {
  std::vector<KeyName> names;
  names.push_back({usbHidSpace, QStringLiteral("Space"), QStringLiteral("space"), QStringLiteral("Espacio"), 0x20,
                   Qt::Key_Space});
  // Relies on the letters being consecutive in all three numberings. For K, i is 10: usage
  // 0x0007000E, keysym 0x6B, Qt::Key_A + 10.
  for (int i = 0; i < 26; ++i) {
    const QChar upper(u'A' + i);
    const QChar lower(u'a' + i);
    names.push_back({usagePage | static_cast<std::uint32_t>(0x04 + i), QString(upper), QString(lower), QString(upper),
                     static_cast<std::uint32_t>(lower.unicode()), Qt::Key_A + i});
  }
  // The number row: 1 to 9, then 0.
  for (int i = 0; i < 10; ++i) {
    const QChar digit(u'0' + i);
    // HID places 0 after 9, while characters and Qt codes start at 0, so 0 needs its own case: 1
    // gives 0x1E, 9 gives 0x26 and 0 gives 0x27.
    const std::uint32_t usage = i == 0 ? 0x27 : static_cast<std::uint32_t>(0x1E + i - 1);
    names.push_back({usagePage | usage, QString(digit), QString(digit), QString(digit),
                     static_cast<std::uint32_t>(digit.unicode()), Qt::Key_0 + i});
  }
  // F1 to F12 run from usage 0x3A to 0x45 and from keysym 0xffbe to 0xffc9.
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("F%1").arg(i + 1);
    names.push_back({usagePage | static_cast<std::uint32_t>(0x3A + i), name, name, name,
                     static_cast<std::uint32_t>(0xffbe + i), Qt::Key_F1 + i});
  }
  return names;
}

const std::vector<KeyName>& keyNames() {
  // Built on the first call and never changed after, so the row pointers handed out by the lookups
  // stay valid.
  static const std::vector<KeyName> names = makeKeyNames();
  return names;
}

const KeyName* byUsage(std::uint32_t usage) {
  for (const KeyName& name : keyNames()) {
    if (name.usbHidUsage == usage) return &name;
  }
  return nullptr;
}

const KeyName* byText(QStringView text) {
  // The Spanish name is only in cap, which the loop below does not compare.
  if (text.compare(u"espacio", Qt::CaseInsensitive) == 0) return byUsage(usbHidSpace);
  for (const KeyName& name : keyNames()) {
    if (text.compare(name.text, Qt::CaseInsensitive) == 0) return &name;
  }
  return nullptr;
}

// The position here is also the index into the word lists given to spelled: a change of order must
// be made in each of those lists too.
constexpr std::array<KeyModifier, 4> modifierOrder{KeyModifier::control, KeyModifier::alt, KeyModifier::shift,
                                                    KeyModifier::meta};

bool holds(const KeyCombination& keys, KeyModifier modifier) {
  return std::find(keys.modifiers.begin(), keys.modifiers.end(), modifier) != keys.modifiers.end();
}

// Aliases fall together on one modifier, so "Ctrl+Control+K" counts as control given twice.
std::optional<KeyModifier> modifierNamed(QStringView word) {
  const auto is = [&](const char16_t* name) { return word.compare(name, Qt::CaseInsensitive) == 0; };
  if (is(u"ctrl") || is(u"control") || is(u"primary")) return KeyModifier::control;
  if (is(u"alt") || is(u"mod1")) return KeyModifier::alt;
  if (is(u"shift") || is(u"mayús") || is(u"mayus")) return KeyModifier::shift;
  if (is(u"super") || is(u"súper") || is(u"meta") || is(u"logo") || is(u"win") || is(u"mod4")) {
    return KeyModifier::meta;
  }
  return std::nullopt;
}

// The modifiers held, named by `words` in the order Ctrl, Alt, Shift,
// Super, then `keyName`, joined by `separator`: every path's spelling of a
// combination has this shape.
QString spelled(const KeyCombination& keys, const std::array<QString, 4>& words, const QString& separator,
                const QString& keyName) {
  QStringList parts;
  for (std::size_t i = 0; i < modifierOrder.size(); ++i) {
    if (holds(keys, modifierOrder[i])) parts << words[i];
  }
  // Added even when empty: an unknown key with Ctrl held comes out as "Ctrl+".
  parts << keyName;
  return parts.join(separator);
}

}  // namespace

KeyCombination defaultKeyCombination() { return {usbHidSpace, {KeyModifier::control, KeyModifier::alt}}; }

KeyCombination keyCombinationOf(const HotKey& hotKey) { return normalized({hotKey.usbHidUsage, hotKey.modifiers}); }

// Walks the fixed order instead of sorting, which also drops duplicates: shift, control, control
// becomes control, shift. Equality compares the modifier lists element by element, so combinations
// must pass through here before they are compared.
KeyCombination normalized(KeyCombination keys) {
  std::vector<KeyModifier> ordered;
  for (KeyModifier modifier : modifierOrder) {
    if (holds(keys, modifier)) ordered.push_back(modifier);
  }
  keys.modifiers = std::move(ordered);
  return keys;
}

bool isSummoningCombination(const KeyCombination& keys) {
  if (!byUsage(keys.usbHidUsage)) return false;
  return holds(keys, KeyModifier::control) || holds(keys, KeyModifier::alt) || holds(keys, KeyModifier::meta);
}

QString keyCombinationText(const KeyCombination& keys) {
  const KeyName* key = byUsage(keys.usbHidUsage);
  return spelled(keys, {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Super")},
                 QStringLiteral("+"), key ? key->text : QString());
}

std::optional<KeyCombination> parseKeyCombination(QStringView text) {
  KeyCombination keys;
  bool haveKey = false;
  // Empty parts are kept by the split, so an empty text, "Ctrl++K" and a trailing plus all reach
  // the empty-word check and are refused.
  const auto words = text.split(u'+');
  for (QStringView word : words) {
    word = word.trimmed();
    if (word.isEmpty()) return std::nullopt;
    // Words may come in any order: "K+Ctrl" reads the same as "Ctrl+K".
    if (const auto modifier = modifierNamed(word)) {
      if (holds(keys, *modifier)) return std::nullopt;
      keys.modifiers.push_back(*modifier);
      continue;
    }
    const KeyName* key = byText(word);
    if (!key || haveKey) return std::nullopt;
    keys.usbHidUsage = key->usbHidUsage;
    haveKey = true;
  }
  if (!haveKey) return std::nullopt;
  keys = normalized(std::move(keys));
  if (!isSummoningCombination(keys)) return std::nullopt;
  return keys;
}

QString keyCapText(const KeyCombination& keys) {
  const KeyName* key = byUsage(keys.usbHidUsage);
  return spelled(keys, {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Mayús"), QStringLiteral("Súper")},
                 QStringLiteral(" + "), key ? key->cap : QString());
}

QString spokenKeyText(const KeyCombination& keys) {
  const KeyName* key = byUsage(keys.usbHidUsage);
  return spelled(keys,
                 {QStringLiteral("Control"), QStringLiteral("Alt"), QStringLiteral("Mayúsculas"), QStringLiteral("Súper")},
                 QStringLiteral(" más "), key ? key->cap : QString());
}

QString gnomeAccelerator(const KeyCombination& keys) {
  const KeyName* key = byUsage(keys.usbHidUsage);
  return spelled(keys,
                 {QStringLiteral("<Control>"), QStringLiteral("<Alt>"), QStringLiteral("<Shift>"), QStringLiteral("<Super>")},
                 QString(), key ? key->gtk : QString());
}

// Does not ask isSummoningCombination, unlike parseKeyCombination: "F1" or "<Shift>k" is returned
// as it stands, and a caller that needs a summoning key must check.
std::optional<KeyCombination> parseGnomeAccelerator(QStringView accelerator) {
  KeyCombination keys;
  QStringView rest = accelerator.trimmed();
  while (rest.startsWith(u'<')) {
    const qsizetype close = rest.indexOf(u'>');
    if (close < 0) return std::nullopt;
    // For "<Alt>k" the bracket closes at 4, so the word is the 3 characters from 1 and the rest
    // starts at 5. The text starts with the opening bracket, so close is at least 1 and the length
    // cannot be negative.
    const QStringView word = rest.sliced(1, close - 1);
    rest = rest.sliced(close + 1);
    const auto modifier = modifierNamed(word);
    if (!modifier) return std::nullopt;
    // A repeat is merged here, not refused: "<Primary><Control>k" holds control once.
    if (!holds(keys, *modifier)) keys.modifiers.push_back(*modifier);
  }
  if (rest.isEmpty()) return std::nullopt;
  const KeyName* key = nullptr;
  for (const KeyName& name : keyNames()) {
    // GTK's names are case-sensitive but its parser takes either case of a
    // letter, as GNOME Settings may store "<Super>K".
    if (rest.compare(name.gtk, Qt::CaseInsensitive) == 0) key = &name;
  }
  if (!key) return std::nullopt;
  keys.usbHidUsage = key->usbHidUsage;
  return normalized(std::move(keys));
}

// An unknown key gives nothing here, where the text writers leave its name empty.
std::optional<QString> portalTriggerOf(const KeyCombination& keys) {
  const KeyName* key = byUsage(keys.usbHidUsage);
  if (!key) return std::nullopt;
  return spelled(keys, {QStringLiteral("CTRL"), QStringLiteral("ALT"), QStringLiteral("SHIFT"), QStringLiteral("LOGO")},
                 QStringLiteral("+"), key->gtk);
}

std::optional<std::uint32_t> x11KeysymOf(std::uint32_t usbHidUsage) {
  const KeyName* key = byUsage(usbHidUsage);
  if (!key) return std::nullopt;
  return key->keysym;
}

// Reports what was pressed, even a plain K with no modifiers; whether it can summon is left to
// isSummoningCombination.
std::optional<KeyCombination> keyCombinationOfKeyPress(int qtKey, Qt::KeyboardModifiers modifiers) {
  const KeyName* key = nullptr;
  for (const KeyName& name : keyNames()) {
    if (name.qtKey == qtKey) key = &name;
  }
  if (!key) return std::nullopt;
  KeyCombination keys{key->usbHidUsage, {}};
  // Only these four flags are read; others, such as Qt::KeypadModifier, are dropped.
  if (modifiers & Qt::ControlModifier) keys.modifiers.push_back(KeyModifier::control);
  if (modifiers & Qt::AltModifier) keys.modifiers.push_back(KeyModifier::alt);
  if (modifiers & Qt::ShiftModifier) keys.modifiers.push_back(KeyModifier::shift);
  if (modifiers & Qt::MetaModifier) keys.modifiers.push_back(KeyModifier::meta);
  return normalized(std::move(keys));
}

}  // namespace orvanta
