#pragma once

#include <QFuture>

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/key_combination.h"
#include "platform/preferences/preference_store.h"

namespace orvanta {

// The preference that holds the key the user chose to summon the panel,
// in keyCombinationText's form ("Ctrl+Alt+K"). Absent: the key the panel
// comes with.
inline constexpr std::string_view hotKeyPreference = "hotkey";

// The key the store holds; nothing when it holds none, or a text that is
// no summoning combination (written by hand, or by a later version).
std::optional<KeyCombination> chosenHotKey(const PreferenceStore& store);
// Keeps `keys` as the chosen key; completes as the store's write does.
QFuture<bool> rememberHotKey(PreferenceStore& store, const KeyCombination& keys);

// What `--hotkey KEYS` on the command line asked for.
struct HotKeyArgument {
  // The keys, when the text names a summoning combination.
  std::optional<KeyCombination> keys;
  // Otherwise the one line, newline included, that says what is wrong.
  std::string problem;
};
// Nothing when the command line has no `--hotkey` (or `--hotkey=`).
std::optional<HotKeyArgument> hotKeyArgument(int argc, const char* const* argv);

}  // namespace orvanta
