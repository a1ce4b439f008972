#pragma once

#include <QString>
#include <QStringView>
#include <Qt>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/hotkey_service.h"

namespace orvanta {

// A key and the modifiers held with it, as one summoning key. Every path
// that binds a key (the X11 grab, the shortcuts portal, GNOME's custom
// shortcut) and every text that names one (the hint, the preference, the
// command line) goes through the names below, so that they agree.
struct KeyCombination {
  // The physical key as a USB HID usage (page 7 in the high half).
  std::uint32_t usbHidUsage = 0;
  // In the order control, alt, shift, meta, each at most once.
  std::vector<KeyModifier> modifiers;

  bool operator==(const KeyCombination&) const = default;
};

// Ctrl + Alt + Space: the key the panel comes with.
KeyCombination defaultKeyCombination();

// The combination `hotKey` binds.
KeyCombination keyCombinationOf(const HotKey& hotKey);

// The same combination with its modifiers in the canonical order, each
// once.
KeyCombination normalized(KeyCombination keys);

// At least one of Ctrl, Alt or Super with a key this program can name: a
// key alone, or with Shift alone, would take a key away from typing.
bool isSummoningCombination(const KeyCombination& keys);

// The stored and command-line form, "Ctrl+Alt+Space", "Super+K".
QString keyCombinationText(const KeyCombination& keys);
// Reads that form, forgiving case and spaces ("ctrl + alt + k", "Super+space",
// "Control+Alt+Espacio"). Nothing for an unknown name, a key missing or
// given twice, or a combination that cannot summon (isSummoningCombination).
std::optional<KeyCombination> parseKeyCombination(QStringView text);

// What the hint's key cap shows: "Ctrl + Alt + Espacio", "Súper + K".
QString keyCapText(const KeyCombination& keys);
// What a screen reader says for it: "Control más Alt más Espacio".
QString spokenKeyText(const KeyCombination& keys);

// The accelerator as GNOME's settings store it: "<Control><Alt>space".
QString gnomeAccelerator(const KeyCombination& keys);
// Reads GTK's accelerator notation as GNOME's settings hold it
// ("<Primary><Alt>space", "<Super>k", "<Ctrl><Shift>F1"). Nothing for an
// empty one, a key this program has no name for, or any other modifier.
std::optional<KeyCombination> parseGnomeAccelerator(QStringView accelerator);

// The trigger in the shortcuts portal's notation ("CTRL+ALT+space",
// "LOGO+k").
std::optional<QString> portalTriggerOf(const KeyCombination& keys);

// The X11 keysym of a key, before any modifier: 0x20 for Space.
std::optional<std::uint32_t> x11KeysymOf(std::uint32_t usbHidUsage);

// The combination a key press in the panel makes, for choosing a new key;
// nothing for a press of a modifier alone or a key without a name here.
std::optional<KeyCombination> keyCombinationOfKeyPress(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace orvanta
