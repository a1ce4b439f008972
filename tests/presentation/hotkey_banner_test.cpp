// The banner names the keys the desktop actually bound.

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

TEST_F(HotkeyBannerKeys, TheDesktopsTriggerReplacesTheDefaultAndAnEmptyOneBringsItBack) {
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

  state().setHotkeyTrigger("");
  EXPECT_EQ(cap().text(), "Ctrl + Alt + Espacio");
  EXPECT_EQ(cap().width(), defaultWidth);
}

}  // namespace
}  // namespace orvanta::testing
