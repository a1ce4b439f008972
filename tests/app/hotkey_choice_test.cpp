// The chosen key in the preference store, and `--hotkey` on the command
// line.

#include "app/hotkey_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

struct ArgumentCase {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  QString keys;                        // empty: no keys
  // Words the problem line holds; empty: no problem.
  std::string problem;
};

// Each row becomes a test of its own, named by the row's name field.
class HotKeyArgumentTable : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(HotKeyArgumentTable, ReadsTheKeysOrSaysWhatIsWrong) {
  const ArgumentCase& c = GetParam();
  std::vector<const char*> argv{"orvanta"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  // The count includes the program's name, as in main, so a row with no arguments passes 1.
  const auto argument = hotKeyArgument(static_cast<int>(argv.size()), argv.data());
  // An option that is absent gives no result at all, which differs from a result that holds only a
  // problem.
  if (c.keys.isEmpty() && c.problem.empty()) {
    EXPECT_FALSE(argument.has_value());
    return;
  }
  ASSERT_TRUE(argument.has_value());
  // Missing keys become a null QString, which compares equal to the empty text that the failing
  // rows expect.
  EXPECT_EQ(argument->keys ? keyCombinationText(*argument->keys) : QString(), c.keys);
  if (c.problem.empty()) {
    EXPECT_TRUE(argument->problem.empty());
    return;
  }
  EXPECT_NE(argument->problem.find(c.problem), std::string::npos) << argument->problem;
  EXPECT_TRUE(argument->problem.starts_with("orvanta: "));
  // One line.
  EXPECT_EQ(argument->problem.find('\n'), argument->problem.size() - 1);
}

// The rows cover both spellings, "--hotkey X" and "--hotkey=X". "ctrl + alt + k" comes back as
// "Ctrl+Alt+K", while "Shift+\nK" is refused and quoted as "Shift+ K", its line break turned into
// a space.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, HotKeyArgumentTable,
    ::testing::Values(
        ArgumentCase{"absent", {}, "", ""}, ArgumentCase{"other_options", {"--hidden"}, "", ""},
        ArgumentCase{"super_space", {"--hotkey", "Super+Space"}, "Super+Space", ""},
        ArgumentCase{"forgiving_spelling", {"--hotkey", "ctrl + alt + k"}, "Ctrl+Alt+K", ""},
        ArgumentCase{"with_equals", {"--hotkey=Alt+F4"}, "Alt+F4", ""},
        ArgumentCase{"after_another_option", {"--hidden", "--hotkey", "Ctrl+Shift+1"}, "Ctrl+Shift+1", ""},
        ArgumentCase{"missing_text", {"--hotkey"}, "", "--hotkey needs a key combination"},
        ArgumentCase{"empty_text", {"--hotkey", ""}, "", "\"\" cannot summon the panel"},
        ArgumentCase{"key_alone", {"--hotkey", "K"}, "", "\"K\" cannot summon the panel"},
        ArgumentCase{"shift_alone", {"--hotkey", "Shift+K"}, "", "\"Shift+K\" cannot summon"},
        ArgumentCase{"unknown_key", {"--hotkey", "Ctrl+Enter"}, "", "\"Ctrl+Enter\" cannot summon"},
        ArgumentCase{"two_keys", {"--hotkey=Ctrl+K+J"}, "", "\"Ctrl+K+J\" cannot summon"},
        ArgumentCase{"line_break_kept_on_one_line", {"--hotkey", "Shift+\nK"}, "", "\"Shift+ K\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenHotKey, IsReadBackAsWrittenAndIgnoredWhenItCannotSummon) {
  MemoryPreferenceStore store;
  EXPECT_FALSE(chosenHotKey(store).has_value()) << "none chosen yet";

  // Alt is deliberately listed before Ctrl: the stored text must be "Ctrl+Alt+K" whatever order
  // the modifiers came in.
  const KeyCombination keys{0x0007000E, {KeyModifier::alt, KeyModifier::control}};
  (void)rememberHotKey(store, keys);
  EXPECT_EQ(store.readString(hotKeyPreference), "Ctrl+Alt+K") << "the stored form, in the one order";
  // What is read back has its modifiers in the stored order, so it is compared with the normalized
  // form of the keys.
  EXPECT_EQ(chosenHotKey(store), normalized(keys));

  // Each text overwrites the valid one stored above, so a bad value must give no key and not the
  // earlier choice.
  for (const char* text : {"Shift+K", "K", "Ctrl+Alt+Nothing", ""}) {
    SCOPED_TRACE(text);
    (void)store.writeString(hotKeyPreference, text);
    EXPECT_FALSE(chosenHotKey(store).has_value());
  }
  (void)store.writeBool(hotKeyPreference, true);
  EXPECT_FALSE(chosenHotKey(store).has_value()) << "not a text";
}

}  // namespace
}  // namespace orvanta
