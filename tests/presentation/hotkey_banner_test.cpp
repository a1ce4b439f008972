// The banner names the keys the desktop actually bound, and only those.

#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

#include "panel_fixture.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"

namespace orvanta::testing {
namespace {

using Hint = LauncherPanelState::HotkeyHint;

class HotkeyBannerKeys : public PanelTest {
 protected:
  // Each widget under the banner is tried with a dynamic_cast, because findChildren cannot pick
  // out a class that has no meta-object of its own.
  KeyCap& cap() {
    std::vector<KeyCap*> caps;
    for (auto* child : state().banner().findChildren<QWidget*>()) {
      if (auto* keyCap = dynamic_cast<KeyCap*>(child)) caps.push_back(keyCap);
    }
    // With exactly one cap in the banner, the front one is the cap that names the keys.
    EXPECT_EQ(caps.size(), 1u);
    return *caps.front();
  }
};

TEST_F(HotkeyBannerKeys, TheDesktopsTriggerReplacesTheDefault) {
  start(Rates::snapshot);
  ASSERT_EQ(cap().text(), "Ctrl + Alt + Espacio");
  // Taken before the text changes, so that one width serves both ways: the long combination has to
  // exceed it and F9 has to fall below it, which a cap that merely grows would fail.
  const int defaultWidth = cap().width();

  state().setHotkeyHint(Hint::keys, "Súper + Mayús + Ctrl + Alt + K");
  QApplication::processEvents();
  EXPECT_EQ(cap().text(), "Súper + Mayús + Ctrl + Alt + K");
  EXPECT_GT(cap().width(), defaultWidth) << "the cap fits the longer text";

  state().setHotkeyHint(Hint::keys, "F9");
  QApplication::processEvents();
  EXPECT_EQ(cap().text(), "F9");
  EXPECT_LT(cap().width(), defaultWidth);

  // With no text passed the cap returns to the default wording. It is read without a turn of the
  // event loop, so the text has to change at once.
  state().setHotkeyHint(Hint::keys);
  EXPECT_EQ(cap().text(), "Ctrl + Alt + Espacio") << "the keys asked for, bound as asked";
}

TEST_F(HotkeyBannerKeys, NoKeyBoundLeavesTheHintOutUntilOneIs) {
  start(Rates::snapshot);
  // Has to hold first, or the hidden banner below would prove nothing.
  ASSERT_TRUE(state().banner().isVisible());

  state().setHotkeyHint(Hint::none);
  QApplication::processEvents();
  EXPECT_FALSE(state().banner().isVisible()) << "the hint names a key that does nothing";
  EXPECT_FALSE(store->readBool("seen_hotkey_hint").value_or(false))
      << "not dismissed: a later run that has the key still shows it";

  state().setHotkeyHint(Hint::keys, "Súper + K");
  QApplication::processEvents();
  EXPECT_TRUE(state().banner().isVisible());
  EXPECT_EQ(cap().text(), "Súper + K");
}

TEST_F(HotkeyBannerKeys, AKeyAnotherProgramHoldsIsToldApartFromABoundOne) {
  start(Rates::snapshot);
  // Kept for comparison, so that the test does not depend on the wording for a bound key.
  const QString boundSentence = state().bannerSentence();

  state().setHotkeyHint(Hint::held);
  QApplication::processEvents();
  ASSERT_TRUE(state().banner().isVisible()) << "the hint's place says the key is taken";
  EXPECT_EQ(cap().text(), "Ctrl + Alt + Espacio");
  EXPECT_NE(state().bannerSentence(), boundSentence);
  EXPECT_TRUE(state().bannerSentence().contains("ocupado"));
  EXPECT_TRUE(state().bannerSentence().contains("orvanta")) << "what to bind a key to";

  // Closed for good apart from the hint: a user who closed the hint long
  // ago still hears that the key is taken.
  state().bannerClose().click();
  QApplication::processEvents();
  EXPECT_FALSE(state().banner().isVisible());
  // Each closing has a flag of its own. Closing the held notice leaves the hint's flag unset,
  // which is why the banner can come back for Súper + K below.
  EXPECT_TRUE(store->readBool("seen_held_hotkey_notice").value_or(false));
  EXPECT_FALSE(store->readBool("seen_hotkey_hint").value_or(false));

  state().setHotkeyHint(Hint::keys, "Súper + K");
  QApplication::processEvents();
  EXPECT_TRUE(state().banner().isVisible()) << "a key bound later is still taught";
  EXPECT_EQ(state().bannerSentence(), boundSentence);
}

TEST_F(HotkeyBannerKeys, AHeldKeyIsToldEvenAfterTheHintWasClosed) {
  (void)store->writeBool("seen_hotkey_hint", true);
  // The panel mounts on a store that already has the hint closed, so the banner starts hidden.
  start(Rates::snapshot);
  EXPECT_FALSE(state().banner().isVisible());
  state().setHotkeyHint(Hint::held);
  QApplication::processEvents();
  EXPECT_TRUE(state().banner().isVisible());
}

}  // namespace
}  // namespace orvanta::testing
