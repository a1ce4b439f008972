// Choosing a new key to summon the panel: the banner asks for it, every key
// pressed goes to the choice, and what cannot summon the panel is said.

#include <QAccessible>
#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

#include "panel_fixture.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"
#include "presentation/widgets/text_line.h"

namespace orvanta::testing {
namespace {

using Choice = LauncherPanelState::KeyChoice;

// What a press of K with Ctrl and Alt has to produce; the banner writes it as "Ctrl + Alt + K".
const KeyCombination ctrlAltK{0x0007000E, {KeyModifier::control, KeyModifier::alt}};

class KeyChoicePanel : public PanelTest {
 protected:
  // Filled by the first callback given to onKeyChoice, in the order the combinations were pressed;
  // cancelled counts calls of the second.
  std::vector<KeyCombination> chosen;
  int cancelled = 0;

  // Mounts the panel and registers both callbacks before listening begins, so that no choice or
  // cancellation can be missed.
  void startListening() {
    start(Rates::snapshot);
    state().onKeyChoice([this](const KeyCombination& keys) { chosen.push_back(keys); }, [this] { ++cancelled; });
    // Leaves a text and a result in place: a key that slipped past the choice would then have
    // something to delete, extend or copy.
    type("12");
    state().showKeyChoice(Choice::listening);
    QApplication::processEvents();
  }

  // The banner's one line of text (the panel's widgets have no meta-object
  // of their own, so they are told apart by type).
  TextLine& sentence() {
    TextLine* found = nullptr;
    for (auto* child : state().banner().findChildren<QWidget*>()) {
      if (auto* line = dynamic_cast<TextLine*>(child)) found = line;
    }
    EXPECT_NE(found, nullptr);
    return *found;
  }
};

TEST_F(KeyChoicePanel, TheBannerAsksForTheKeysEvenAfterTheHintWasClosed) {
  (void)store->writeBool("seen_hotkey_hint", true);
  startListening();
  EXPECT_TRUE(state().banner().isVisible());
  EXPECT_EQ(state().bannerSentence(), "Pulsa el nuevo atajo · Esc cancela");
  EXPECT_EQ(state().bannerKeys(), "") << "no key to name yet";
  EXPECT_TRUE(state().listensForKeys());
  EXPECT_TRUE(input().hasFocus()) << "the keys must reach the panel";
}

TEST_F(KeyChoicePanel, KeysGoToTheChoiceAndDoNothingElse) {
  startListening();
  // Remembered so that a Tab reaching its usual command shows up as a changed base.
  const auto base = state().resultRow().baseSelector().code();
  // Outside a choice these keys edit the line, move the caret, copy the result or step the base.
  // Pressed without modifiers, none of them makes a combination either, so chosen stays empty too.
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Delete,
                  Qt::Key_Left, Qt::Key_Home}) {
    SCOPED_TRACE(key);
    press(key);
  }
  // Built by hand with its text, since a line edit inserts the text of the event and not its key
  // code.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
  QApplication::sendEvent(&input(), &typed);
  EXPECT_EQ(input().text(), "12") << "nothing typed, nothing deleted";
  EXPECT_TRUE(clipboard.writes.empty()) << "Enter copied";
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(state().resultRow().baseSelector().code(), base) << "Tab stepped the base";
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(cancelled, 0);
}

TEST_F(KeyChoicePanel, TheFirstSummoningCombinationIsChosen) {
  startListening();
  // A modifier arrives as a key press of its own before the key it modifies, so none of the four
  // may end the choice or count as a refused key.
  for (int modifier : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Shift, Qt::Key_Meta}) press(modifier, Qt::ControlModifier);
  EXPECT_TRUE(chosen.empty()) << "modifiers on the way to a combination";
  // The last argument marks the press as an auto-repeat. The same press without it is accepted
  // just below, so the repeat flag alone makes the difference.
  press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, true);
  EXPECT_TRUE(chosen.empty()) << "a key held down from before repeats";
  press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.front(), ctrlAltK);
  // The keypad flag is no part of a combination: Meta with the keypad flag and Space has to come
  // out as Meta and Space alone.
  press(Qt::Key_Space, Qt::MetaModifier | Qt::KeypadModifier);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen.back(), (KeyCombination{usbHidSpace, {KeyModifier::meta}}));
}

TEST_F(KeyChoicePanel, WhatCannotSummonIsSaidAndTheChoiceGoesOn) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString keys;  // what the banner names
    QString says;
  };
  // A combination needs Ctrl, Alt or Súper, and Shift alone does not count, so Shift + F5 is
  // refused as K is. Ctrl + Return has its modifier but a key the banner cannot name, hence the
  // empty cap and the other sentence.
  const std::vector<Case> cases{
      {"a key alone", Qt::Key_K, Qt::NoModifier, "K", "le falta Ctrl, Alt o Súper · Esc cancela"},
      {"with Shift alone", Qt::Key_F5, Qt::ShiftModifier, "Mayús + F5", "le falta Ctrl, Alt o Súper · Esc cancela"},
      {"a key without a name", Qt::Key_Return, Qt::ControlModifier, "",
       "Con letra, número, F1–F12 o Espacio · Esc cancela"},
  };
  startListening();
  // The cases share one listening session: a refused press leaves the choice open, so the next one
  // needs no restart, and Alt + 1 at the end is still taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press(c.key, c.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(state().bannerKeys(), c.keys);
    EXPECT_EQ(state().bannerSentence(), c.says);
    // shownText() is what remains after cutting to the width, so equality means the sentence fits
    // beside the cap.
    EXPECT_EQ(sentence().shownText(), c.says) << "cut short";
    EXPECT_TRUE(chosen.empty());
  }
  press(Qt::Key_1, Qt::AltModifier);
  EXPECT_EQ(chosen.size(), 1u) << "still listening";
}

TEST_F(KeyChoicePanel, EscOrTheCloseButtonEndsTheChoiceAndTheInputTypesAgain) {
  // Both ways out run through the same checks. The store is shared by the two rounds, so a close
  // button that marked the hint as seen would be caught in the second.
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "close button" : "Esc");
    cancelled = 0;
    startListening();
    if (byButton) {
      state().bannerClose().click();
    } else {
      press(Qt::Key_Escape);
    }
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(state().listensForKeys());
    EXPECT_EQ(closes, 0) << "Esc ended the choice, not the panel";
    EXPECT_EQ(state().bannerSentence(), "así lo abres o lo ocultas cuando quieras");
    EXPECT_EQ(state().bannerKeys(), "Ctrl + Alt + Espacio");
    EXPECT_FALSE(store->readBool("seen_hotkey_hint").value_or(false)) << "the hint itself was not closed";
    // The choice is over, so this Esc has its usual meaning again and closes the panel.
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1) << "Esc closes again";
    stop();
    closes = 0;
  }
}

TEST_F(KeyChoicePanel, KeysThatCannotBeHadAreNamedAndTheChoiceGoesOn) {
  struct Case {
    Choice choice;
    QString says;
  };
  // After held and refused the panel goes on listening, so Meta + J is chosen. While trying, an
  // answer is still due and the same press is dropped.
  for (const Case& c : {Case{Choice::held, "está ocupado · prueba otro o Esc"},
                        Case{Choice::refused, "no se pudo asignar · prueba otro o Esc"},
                        Case{Choice::trying, "esperando al escritorio…"}}) {
    SCOPED_TRACE(c.says.toStdString());
    // Callbacks append to the same vector in each round, so it is emptied before the counts below
    // are compared.
    chosen.clear();
    startListening();
    state().showKeyChoice(c.choice, ctrlAltK);
    QApplication::processEvents();
    EXPECT_EQ(state().bannerKeys(), "Ctrl + Alt + K");
    EXPECT_EQ(state().bannerSentence(), c.says);
    EXPECT_EQ(sentence().shownText(), c.says) << "cut short";
    press(Qt::Key_J, Qt::MetaModifier);
    EXPECT_EQ(chosen.size(), c.choice == Choice::trying ? 0u : 1u) << "one answer of the desktop at a time";
    press(Qt::Key_Return);
    EXPECT_TRUE(clipboard.writes.empty());
    stop();
  }
}

TEST_F(KeyChoicePanel, ANewKeyBringsTheHintBackNamingIt) {
  (void)store->writeBool("seen_hotkey_hint", true);
  startListening();
  // The new hint arrives while the panel still listens. It is remembered but not shown until the
  // choice ends with Choice::changed.
  state().setHotkeyHint(LauncherPanelState::HotkeyHint::keys, "Ctrl + Alt + K");
  EXPECT_EQ(state().bannerSentence(), "Pulsa el nuevo atajo · Esc cancela") << "the choice keeps the banner";
  state().showKeyChoice(Choice::changed, ctrlAltK);
  QApplication::processEvents();
  EXPECT_FALSE(state().listensForKeys());
  EXPECT_TRUE(state().banner().isVisible()) << "news, even for who closed the hint";
  EXPECT_EQ(state().bannerKeys(), "Ctrl + Alt + K");
  EXPECT_EQ(state().bannerSentence(), "así lo abres o lo ocultas cuando quieras");
  type("7");
  EXPECT_EQ(input().text(), "7") << "typing goes to the input again";
}

TEST_F(KeyChoicePanel, AHiddenPanelListensNoLonger) {
  startListening();
  // Hiding ends the choice by itself and reports one cancellation. Answering that with Choice::off
  // must not report another, or panel and controller would keep telling each other.
  window->hide();
  QApplication::processEvents();
  EXPECT_FALSE(state().listensForKeys());
  EXPECT_EQ(cancelled, 1);
  // The controller, told, says so too: nothing more happens.
  state().showKeyChoice(Choice::off);
  EXPECT_EQ(cancelled, 1);
}

// --- What a screen reader reads -------------------------------------------
// The banner is a notification named for what it says, so that a reader
// speaks each step as it comes (over AT-SPI: e2e.panel_screen_reader).

TEST_F(KeyChoicePanel, TheBannerNamesEachStepForAScreenReader) {
  startListening();
  // Asked for once and then reread: each name below is checked right after its step, without
  // handling events, so the name has to follow the state at once.
  QAccessibleInterface* banner = QAccessible::queryAccessibleInterface(&state().banner());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->role(), QAccessible::Notification);
  EXPECT_EQ(banner->text(QAccessible::Name), "Pulsa el nuevo atajo. Escape cancela");

  press(Qt::Key_K);
  // The spoken name spells out what the banner abbreviates: Ctrl becomes Control and Esc becomes
  // Escape, and "+" is read as "más" in the names below.
  EXPECT_EQ(banner->text(QAccessible::Name), "K: le falta Control, Alt o Súper. Escape cancela");

  state().showKeyChoice(Choice::held, ctrlAltK);
  EXPECT_EQ(banner->text(QAccessible::Name), "Control más Alt más K está ocupado. Prueba otro o pulsa Escape");

  // The text equals the written form of the combination chosen, so the name can spell it key by
  // key. "Meta+F9" further down does not match it and is quoted as it came.
  state().setHotkeyHint(LauncherPanelState::HotkeyHint::keys, "Ctrl + Alt + K");
  state().showKeyChoice(Choice::changed, ctrlAltK);
  EXPECT_EQ(banner->text(QAccessible::Name), "Nuevo atajo: Control más Alt más K. Así abres u ocultas Orvanta");

  // A desktop that bound other keys than the ones chosen: its words.
  state().setHotkeyHint(LauncherPanelState::HotkeyHint::keys, "Meta+F9");
  EXPECT_EQ(banner->text(QAccessible::Name), "Nuevo atajo: Meta+F9. Así abres u ocultas Orvanta");
}

}  // namespace
}  // namespace orvanta::testing
