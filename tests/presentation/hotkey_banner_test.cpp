// The banner names the keys the desktop actually bound, and only those.

#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

#include "panel_fixture.h"
#include "presentation/widgets/key_cap.h"

namespace orvanta::testing {
namespace {

class HotkeyBannerKeys : public PanelTest {
 protected:
  KeyCap& cap() {
    std::vector<KeyCap*> caps;
    for (auto* child : state().banner().findChildren<QWidget*>()) {
      if (auto* keyCap = dynamic_cast<KeyCap*>(child)) caps.push_back(keyCap);
    }
    EXPECT_EQ(caps.size(), 1u);
    return *caps.front();
  }
};

TEST_F(HotkeyBannerKeys, TheDesktopsTriggerReplacesTheDefault) {
  start(Rates::snapshot);
  ASSERT_EQ(cap().text(), "Ctrl + Alt + Espacio");
  const int defaultWidth = cap().width();

  state().setHotkeyTrigger("Súper + Mayús + Ctrl + Alt + K");
  QApplication::processEvents();
  EXPECT_EQ(cap().text(), "Súper + Mayús + Ctrl + Alt + K");
  EXPECT_GT(cap().width(), defaultWidth) << "the cap fits the longer text";

  state().setHotkeyTrigger("F9");
  QApplication::processEvents();
  EXPECT_EQ(cap().text(), "F9");
  EXPECT_LT(cap().width(), defaultWidth);

}

TEST_F(HotkeyBannerKeys, NoKeyBoundLeavesTheHintOutUntilOneIs) {
  start(Rates::snapshot);
  ASSERT_TRUE(state().banner().isVisible());

  state().setHotkeyTrigger("");
  QApplication::processEvents();
  EXPECT_FALSE(state().banner().isVisible()) << "the hint names a key that does nothing";
  EXPECT_FALSE(store->readBool("seen_hotkey_hint").value_or(false))
      << "not dismissed: a later run that has the key still shows it";

  state().setHotkeyTrigger("Súper + K");
  QApplication::processEvents();
  EXPECT_TRUE(state().banner().isVisible());
  EXPECT_EQ(cap().text(), "Súper + K");
}

}  // namespace
}  // namespace orvanta::testing
