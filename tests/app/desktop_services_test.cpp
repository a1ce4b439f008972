// The real desktop services where they can be run without a display: the
// shipped tray icon and its image plugin, the tray service's refusal of a
// file it cannot show, the hotkey service without an X11 connection, and
// how it tells a held key's repeats from new presses.

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/key_repeat.h"
#include "platform/desktop/qt_tray_service.h"
#include "platform/desktop/x11_hotkey_service.h"
#include "task_failure.h"

namespace orvanta {
namespace {

using orvanta::testing::finish;

TEST(TrayIconFile, IsAWindowsIconQtCanReadAtEveryTraySize) {
  QImageReader reader(QStringLiteral(ORVANTA_TRAY_ICON));
  ASSERT_TRUE(reader.canRead()) << "no image plugin reads the .ico: " << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), "ico");
  std::set<int> sizes;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_TRUE(image.hasAlphaChannel()) << "a tray icon needs transparent corners";
    sizes.insert(image.width());
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64}));
}

TEST(QtTrayServiceTest, RefusesAnIconItCannotShow) {
  QTemporaryDir dir;
  const QString notAnImage = dir.filePath(QStringLiteral("tray_icon.ico"));
  QFile file(notAnImage);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an icon");
  file.close();

  QtTrayService tray;
  for (const QString& path : {dir.filePath(QStringLiteral("missing.ico")), notAnImage}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_THROW(finish(tray.setIcon(path)), TrayFailure);
  }
  EXPECT_NO_THROW(finish(tray.setIcon(QStringLiteral(ORVANTA_TRAY_ICON))));
}

TEST(X11HotKeyServiceTest, WithoutAnX11DisplayRegistrationReportsTheKeyUnavailable) {
  // The tests run on the offscreen platform, as a pure Wayland session
  // without XWayland would: there is no X connection to grab keys on.
  X11HotKeyService service;
  const HotKey hotKey{usbHidSpace, {KeyModifier::control, KeyModifier::alt}, HotKeyScope::system, "id", "", ""};
  EXPECT_THROW(finish(service.registerHotKey(hotKey)), HotKeyUnavailable);
  EXPECT_NO_THROW(finish(service.unregisterAll()));
}

struct KeyEvent {
  char kind;  // 'P'ress or 'R'elease
  std::uint32_t time;
};

struct RepeatCase {
  const char* name;
  std::vector<KeyEvent> events;
  // One letter per event: a press is 'D' when it starts a physical press,
  // 'r' when it is a repeat; a release is 'U' when it ends the press, 'r'
  // when it is the release half of a repeat.
  std::string expected;
};

void PrintTo(const RepeatCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyRepeatFilterTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(KeyRepeatFilterTest, CountsOnePressPerPhysicalPress) {
  const RepeatCase& c = GetParam();
  KeyRepeatFilter filter;
  std::string trace(c.events.size(), '?');
  // The service asks about a release once the next event has been seen.
  constexpr std::size_t none = ~std::size_t{0};
  std::size_t pendingRelease = none;
  auto settle = [&] {
    if (pendingRelease != none) {
      trace[pendingRelease] = filter.releaseEndedThePress(c.events[pendingRelease].time) ? 'U' : 'r';
    }
    pendingRelease = none;
  };
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    const KeyEvent& event = c.events[i];
    if (event.kind == 'P') {
      trace[i] = filter.press(event.time) ? 'D' : 'r';
    } else {
      filter.release(event.time);
    }
    settle();
    if (event.kind == 'R') pendingRelease = i;
  }
  settle();
  EXPECT_EQ(trace, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HotKey, KeyRepeatFilterTest,
    ::testing::Values(
        RepeatCase{"tap", {{'P', 100}, {'R', 180}}, "DU"},
        RepeatCase{"two_quick_taps", {{'P', 100}, {'R', 150}, {'P', 151}, {'R', 200}}, "DUDU"},
        // The server's plain auto-repeat: each repeat is a release and a
        // press at the same time.
        RepeatCase{"held_plain_repeat",
                   {{'P', 100}, {'R', 760}, {'P', 760}, {'R', 800}, {'P', 800}, {'R', 1600}},
                   "DrrrrU"},
        // With detectable auto-repeat the repeats are presses alone.
        RepeatCase{"held_detectable_repeat", {{'P', 100}, {'P', 760}, {'P', 800}, {'R', 1600}}, "DrrU"},
        RepeatCase{"held_then_pressed_again",
                   {{'P', 100}, {'R', 760}, {'P', 760}, {'R', 900}, {'P', 1300}, {'R', 1400}},
                   "DrrUDU"},
        // A release seen without its press (the key went down before the
        // grab) does not swallow the next press.
        RepeatCase{"release_first", {{'R', 50}, {'P', 100}, {'R', 150}}, "UDU"},
        // A release that never reached us does not make every later press
        // a repeat: a press after a quiet second is a new one.
        RepeatCase{"release_lost", {{'P', 100}, {'P', 1101}, {'R', 1200}, {'P', 1300}}, "DDUD"},
        // The quiet second is the limit: a press a full second after the
        // last one is still the held key's.
        RepeatCase{"press_a_second_after_the_last_is_a_repeat", {{'P', 100}, {'P', 1100}, {'R', 1200}}, "DrU"},
        RepeatCase{"press_after_a_second_and_a_millisecond_is_new", {{'P', 100}, {'P', 1101}}, "DD"},
        // The server's clock is 32 bits of milliseconds and wraps after
        // about 49 days; the gap is measured across the wrap.
        RepeatCase{"held_across_the_clock_wrap", {{'P', 0xFFFFFF00u}, {'P', 0x10}, {'R', 0x20}}, "DrU"},
        RepeatCase{"release_lost_across_the_clock_wrap", {{'P', 0xFFFFFF00u}, {'P', 0x400}}, "DD"},
        RepeatCase{"held_with_a_slow_first_repeat", {{'P', 100}, {'P', 1000}, {'P', 1030}, {'R', 1100}}, "DrrU"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
