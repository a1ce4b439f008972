/*
 * Moves the summoning key between its text form and a KeyCombination, for the preference store and
 * for the command line. Both ways in go through parseKeyCombination, so a stored text and a typed
 * one are held to the same rule. They differ on failure: an unreadable stored text counts as no
 * choice, while an unreadable argument yields a message.
 */
#include "app/hotkey_choice.h"

#include <QString>

#include <string_view>

namespace orvanta {

std::optional<KeyCombination> chosenHotKey(const PreferenceStore& store) {
  const std::optional<std::string> text = store.readString(hotKeyPreference);
  if (!text) return std::nullopt;
  return parseKeyCombination(QString::fromStdString(*text));
}

QFuture<bool> rememberHotKey(PreferenceStore& store, const KeyCombination& keys) {
  return store.writeString(hotKeyPreference, keyCombinationText(normalized(keys)).toStdString());
}

// The first occurrence decides, good or bad, and later ones are not looked at.
std::optional<HotKeyArgument> hotKeyArgument(int argc, const char* const* argv) {
  constexpr std::string_view option = "--hotkey";
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    std::optional<std::string_view> text;
    if (word == option) {
      if (i + 1 >= argc) {
        return HotKeyArgument{std::nullopt, "orvanta: --hotkey needs a key combination, such as \"Ctrl+Alt+Space\"\n"};
      }
      text = argv[i + 1];
    } else if (word.starts_with(option) && word.size() > option.size() && word[option.size()] == '=') {
      text = word.substr(option.size() + 1);
    }
    if (!text) continue;
    const QString keys = QString::fromLocal8Bit(text->data(), static_cast<qsizetype>(text->size()));
    if (auto parsed = parseKeyCombination(keys)) return HotKeyArgument{parsed, {}};
    // Quoted as given, on one line whatever it holds.
    std::string given(*text);
    for (char& c : given) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return HotKeyArgument{std::nullopt,
                          "orvanta: \"" + given +
                              "\" cannot summon the panel: name Ctrl, Alt or Super, then a letter, a digit, "
                              "F1 to F12 or Space, joined by +, such as \"Ctrl+Alt+K\"\n"};
  }
  return std::nullopt;
}

}  // namespace orvanta
