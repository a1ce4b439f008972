/*
 * Checks the window controller against fake desktop services, through the calls, listener events
 * and requests that drive it. A test usually starts the controller, clears the journal, causes one
 * event, and then compares the fakes' state, the controller's flags and the order of journal
 * entries. The controller is a single shared instance while the fakes belong to the fixture, so it
 * has to be released before a new one is initialized and before the fakes go away. With the gates
 * open an event has run its course when fire returns; a closed gate freezes a show or a
 * registration halfway, so that a second request, a hide or a release can be put in between.
 */
#include "app/window_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <string>
#include <vector>

#include "app/hotkey_choice.h"
#include "fake_desktop.h"
#include "platform/preferences/preference_store.h"
#include "task_failure.h"

namespace orvanta {
namespace {

using ::testing::ElementsAre;
using namespace orvanta::fakes;
using orvanta::testing::finish;

// Owns the fakes and the helpers that start the controller on them. They are plain members, so
// each test gets fresh ones, but a test that loops over cases has to reset by hand whatever the
// previous case left.
class ControllerTest : public ::testing::Test {
 protected:
  // Declared first because three of the fakes below take a reference to it; members are destroyed
  // in reverse order, so it also goes last.
  Journal journal;
  FakeWindowService window{journal};
  FakeScreenService screen;
  FakeTrayService tray{journal};
  FakeHotKeyService hotKey{journal};

  // The last value is the program's directory, from which the tray icon's path is worked out:
  // /opt/orvanta/bin leads to /opt/orvanta/share/orvanta/tray_icon.ico.
  DesktopServices services() { return DesktopServices{window, screen, tray, hotKey, "/opt/orvanta/bin"}; }

  // Start-up as the program runs it: the deferred part comes once the
  // panel's first frame is out.
  WindowController& start(bool hidden = false) {
    DesktopServices started = services();
    started.startHidden = hidden;
    finish(WindowController::initialize(started));
    WindowController::instance().bringUpDeferred();
    // Drops the entries of start-up, so that a test sees only the calls it causes itself.
    journal.entries.clear();
    return WindowController::instance();
  }

  // The toggle hotkey as the controller registered it.
  QString toggleHotKey() const { return hotKey.registered.at(0).identifier; }

  // Looks the item up by key and fires its id, so tests do not depend on how ids are given out. A
  // key that is not in the menu fails the test and fires nothing.
  void chooseFromTrayMenu(const QString& key) {
    for (const TrayMenuItem& item : tray.menu) {
      if (item.key == key) return tray.fire(TrayEvent{TrayEvent::Kind::menuItemClick, item.id});
    }
    ADD_FAILURE() << "no tray menu item " << key.toStdString();
  }

  // The controller holds on to the fakes, so it must be gone before the fixture's members are
  // destroyed.
  void TearDown() override { WindowController::releaseInstance(); }
};

// --- Set-up -----------------------------------------------------------------

TEST_F(ControllerTest, StartUpShowsTheFixedFormCentredAndFocusedAsASummon) {
  screen.pointer = {500, 500};
  finish(WindowController::initialize(services()));
  auto& controller = WindowController::instance();

  // Centred in the work area, not the full screen: (1920 - 440) / 2 = 740 and (1040 - 540) / 2 =
  // 250. The full height of 1080 would give 270.
  EXPECT_EQ(window.bounds, QRectF(740, 250, 440, 540));
  // Equal minimum and maximum sizes are what fix the form, along with the resizable flag.
  EXPECT_EQ(window.minimumSize, QSizeF(440, 540));
  EXPECT_EQ(window.maximumSize, QSizeF(440, 540));
  EXPECT_FALSE(window.resizable);
  EXPECT_TRUE(window.skipTaskbar);
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.focused);
  EXPECT_TRUE(journal.contains("window.setTitleBarHidden(hidden,no buttons)"));
  EXPECT_TRUE(journal.contains("window.setHasShadow"));
  EXPECT_FALSE(journal.contains("window.setPosition(animated)"));
  EXPECT_TRUE(controller.visible());
  EXPECT_TRUE(controller.summoned()) << "a start that shows the panel is the user's own";

  // The form is settled before the window first maps; the window comes up
  // before the hotkey.
  EXPECT_LT(journal.indexOf("window.setSkipTaskbar"), journal.indexOf("window.show"));
  EXPECT_LT(journal.indexOf("window.setMaximumSize"), journal.indexOf("window.show"));
  EXPECT_LT(journal.indexOf("window.waitUntilReadyToShow"), journal.indexOf("window.setSize"));
  EXPECT_LT(journal.indexOf("window.setSize"), journal.indexOf("hotKey.register"));
}

// The first frame needs nothing of the tray icon, so its set-up waits until
// the frame is out; it comes once, however often it is asked for.
TEST_F(ControllerTest, TheTrayIconComesUpOnceAfterTheRestOfStartUp) {
  finish(WindowController::initialize(services()));
  WindowController& controller = WindowController::instance();
  // initialize has finished and the hotkey is registered, yet nothing has touched the tray.
  EXPECT_FALSE(journal.contains("tray.setIcon"));
  EXPECT_TRUE(tray.menu.empty());
  ASSERT_EQ(hotKey.registered.size(), 1u);

  controller.bringUpDeferred();
  EXPECT_LT(journal.indexOf("hotKey.register"), journal.indexOf("tray.setIcon"));
  EXPECT_EQ(tray.menu.size(), 4u);
  // Listening for tray events is tested by its effect: a right press has to open the menu.
  tray.fire(TrayEvent{TrayEvent::Kind::rightMouseDown});
  EXPECT_EQ(tray.menuPopUps, 1) << "the icon's events reach the controller";

  // Cleared so that a second set-up would leave an entry that the next check finds.
  journal.entries.clear();
  controller.bringUpDeferred();
  EXPECT_FALSE(journal.contains("tray.setIcon"));
}

TEST_F(ControllerTest, StartUpLeavesFullScreenMaximisedAndMinimisedStates) {
  struct Case {
    const char* name;
    bool fullScreen, maximized, minimized;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"normal", false, false, false, {}},
      {"full screen", true, false, false, {"window.leaveFullScreen"}},
      {"maximised", false, true, false, {"window.unmaximize"}},
      {"minimised", false, false, true, {"window.restore"}},
      {"all three", true, true, true, {"window.leaveFullScreen", "window.unmaximize", "window.restore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The instance is shared, so the last case's controller has to go before this case can
    // initialize its own.
    WindowController::releaseInstance();
    journal.entries.clear();
    window.fullScreen = c.fullScreen;
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    finish(WindowController::initialize(services()));

    // Keeps just the entries for leaving a state, in the order they came, so the comparison checks
    // their order as well as their presence.
    std::vector<std::string> leaving;
    for (const auto& entry : journal.entries) {
      if (entry == "window.leaveFullScreen" || entry == "window.unmaximize" || entry == "window.restore")
        leaving.push_back(entry);
    }
    EXPECT_EQ(leaving, c.expected);
    // Left before the window takes its size, so the size is not lost to
    // the state change.
    if (!c.expected.empty()) {
      // The last state left stands for them all: the comparison above has already fixed the order,
      // so if it comes before setSize the others do too.
      EXPECT_LT(journal.indexOf(c.expected.back()), journal.indexOf("window.setSize"));
    }
    EXPECT_FALSE(window.fullScreen || window.maximized || window.minimized);
  }
}

// --- Show, hide, toggle and blur ---------------------------------------------

enum class Start { shownAtStart, shownAfterSummon, hiddenNeverSummoned, hiddenAfterSummon };
enum class Action { blur, toggle };

// One row gives a starting state, one action and the flags expected afterwards. summoned is kept
// apart from visible because hiding clears only the second.
struct FlagCase {
  const char* name;
  Start start;
  Action action;
  bool windowShown, visible, summoned;
};

// Joins the fixture's fakes with the table's parameter; the rows are supplied by the instantiation
// below.
class StateTableTest : public ControllerTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(StateTableTest, FollowsTheFlags) {
  const FlagCase& c = GetParam();
  // Only a start at login, hidden, leaves the window unsummoned.
  WindowController& controller = start(c.start == Start::hiddenNeverSummoned);
  switch (c.start) {
    case Start::shownAtStart:
      break;
    case Start::shownAfterSummon:
      finish(controller.show());
      break;
    case Start::hiddenNeverSummoned:
      break;
    case Start::hiddenAfterSummon:
      finish(controller.show());
      finish(controller.hide());
      break;
  }
  // The preparation above makes window calls of its own, which must not count as the action's.
  journal.entries.clear();

  if (c.action == Action::blur) {
    window.fire(WindowEvent::blur);
  } else {
    finish(controller.toggle());
  }

  EXPECT_EQ(window.shown, c.windowShown);
  EXPECT_EQ(controller.visible(), c.visible);
  EXPECT_EQ(controller.summoned(), c.summoned);
  // Focus is checked only where the toggle ends in a shown window.
  if (c.windowShown && c.action == Action::toggle) {
    EXPECT_TRUE(window.focused);
  }
}

// Every start that shows counts as a summon, so summoned stays true through a later hide. It is
// false in a single row, where a hidden start is followed by a blur; a toggle from that same start
// shows the panel and sets it.
INSTANTIATE_TEST_SUITE_P(
    Controller, StateTableTest,
    ::testing::Values(FlagCase{"blur_at_start_hides", Start::shownAtStart, Action::blur, false, false, true},
                      FlagCase{"toggle_at_start_hides", Start::shownAtStart, Action::toggle, false, false, true},
                      FlagCase{"blur_after_summon_hides", Start::shownAfterSummon, Action::blur, false, false, true},
                      FlagCase{"toggle_after_summon_hides", Start::shownAfterSummon, Action::toggle, false, false,
                               true},
                      FlagCase{"blur_while_hidden_does_nothing", Start::hiddenNeverSummoned, Action::blur, false,
                               false, false},
                      FlagCase{"toggle_while_hidden_summons", Start::hiddenNeverSummoned, Action::toggle, true, true,
                               true},
                      FlagCase{"blur_hidden_after_summon_does_nothing", Start::hiddenAfterSummon, Action::blur,
                               false, false, true},
                      FlagCase{"toggle_hidden_after_summon_shows", Start::hiddenAfterSummon, Action::toggle, true,
                               true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, WindowEventsOtherThanBlurChangeNothing) {
  WindowController& controller = start();
  finish(controller.show());
  journal.entries.clear();
  // With the panel shown and summoned, a blur would hide it, so this is the state in which a
  // mix-up between events would show.
  for (WindowEvent event : {WindowEvent::focus, WindowEvent::close, WindowEvent::move, WindowEvent::resize,
                            WindowEvent::minimize, WindowEvent::maximize, WindowEvent::restore,
                            WindowEvent::enterFullScreen, WindowEvent::leaveFullScreen}) {
    SCOPED_TRACE(static_cast<int>(event));
    window.fire(event);
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_TRUE(controller.visible());
    EXPECT_TRUE(controller.summoned());
  }
}

TEST_F(ControllerTest, HideOnAHiddenWindowKeepsTheFlags) {
  WindowController& controller = start();
  finish(controller.show());
  finish(controller.hide());
  // The second hide finds the window hidden already. It must neither fail nor turn summoned back
  // to false.
  finish(controller.hide());
  EXPECT_FALSE(window.shown);
  EXPECT_FALSE(controller.visible());
  EXPECT_TRUE(controller.summoned());
}

TEST_F(ControllerTest, ShowWhileVisibleRecentresOnThePointersDisplayAndFocuses) {
  // The second display begins where the first ends, at x = 1920, and its work area is 1000 high.
  screen.displays = {screen.primary, Display{QSizeF(1280, 1024), QPointF(1920, 0), QSizeF(1280, 1000)}};
  WindowController& controller = start();
  finish(controller.show());
  // Cleared by hand, so that the check below proves a new focus call and not the one from the
  // earlier show.
  window.focused = false;
  screen.pointer = {2500, 300};

  finish(controller.show());

  // The pointer at (2500, 300) is on the second display, so the corner is 1920 + (1280 - 440) / 2
  // = 2340 and (1000 - 540) / 2 = 230.
  EXPECT_EQ(window.bounds.topLeft(), QPointF(1920 + 640 - 220, 500 - 270));
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.focused);
}

TEST_F(ControllerTest, ASummonAsksWhereThePointerIsOnlyWhenThereAreDisplaysToChooseFrom) {
  WindowController& controller = start();
  finish(controller.hide());
  // Start-up may have asked already, so the count begins again here.
  screen.pointerQueries = 0;
  // This point is outside the only display. The panel must still be centred there, without a query
  // to find that out.
  screen.pointer = {2500, 300};
  finish(controller.show());
  EXPECT_EQ(screen.pointerQueries, 0) << "one display";
  EXPECT_EQ(window.bounds.topLeft(), QPointF(740, 250));

  finish(controller.hide());
  screen.displays = {screen.primary, Display{QSizeF(1280, 1024), QPointF(1920, 0), QSizeF(1280, 1000)}};
  finish(controller.show());
  // Exactly one query for the summon, as each is a round trip in the real service.
  EXPECT_EQ(screen.pointerQueries, 1) << "two displays";
  EXPECT_EQ(window.bounds.topLeft(), QPointF(1920 + 640 - 220, 500 - 270));
}

TEST_F(ControllerTest, ShowRestoresAMinimisedWindowBeforeShowingIt) {
  WindowController& controller = start();
  finish(controller.hide());
  window.minimized = true;
  finish(controller.show());
  EXPECT_FALSE(window.minimized);
  // start cleared the journal and the hide restores nothing, so the restore found here belongs to
  // this show.
  EXPECT_LT(journal.indexOf("window.restore"), journal.indexOf("window.show"));
}

TEST_F(ControllerTest, AFailingWindowCallLeavesTheFlagsAsTheyWere) {
  struct Case {
    const char* failing;
    bool callShow;
  };
  // The first three rows break a show at each of its steps in turn, and the last breaks a hide.
  for (const Case& c : {Case{"window.setPosition", true}, Case{"window.show", true}, Case{"window.focus", true},
                        Case{"window.hide", false}}) {
    SCOPED_TRACE(c.failing);
    WindowController::releaseInstance();
    // The failure set by the previous case would otherwise strike during this case's start.
    journal.failing.clear();
    // A show from a start at login, a hide from a start that shows.
    WindowController& controller = start(c.callShow);
    // Read before the failure is set; it differs between the rows, false after a hidden start and
    // true after a shown one.
    const bool summoned = controller.summoned();
    journal.failing = {c.failing};

    EXPECT_THROW(finish(c.callShow ? controller.show() : controller.hide()), std::runtime_error);

    // A failed show stays hidden and a failed hide stays visible, even when the window had already
    // been moved or mapped before the step that failed.
    EXPECT_EQ(controller.visible(), !c.callShow);
    EXPECT_EQ(controller.summoned(), summoned);
  }
}

TEST_F(ControllerTest, ToggleDecidesOnTheFlagsWhileAShowIsUnderWay) {
  WindowController& controller = start();
  finish(controller.hide());
  // Closed only after start-up, whose own show would otherwise be the one held at the gate.
  window.showGate.close();

  // A task runs as soon as it is called, up to its first real wait, so this toggle is already
  // inside the window's show when the next one begins.
  QCoro::Task<> first = controller.toggle();
  QCoro::Task<> second = controller.toggle();
  // Neither show has completed, so the second toggle also saw a hidden
  // window and started another show instead of a hide.
  EXPECT_EQ(window.showGate.waiting(), 2u);
  EXPECT_FALSE(journal.contains("window.hide") && journal.indexOf("window.hide") > journal.indexOf("window.show"));

  window.showGate.open();
  // Opening the gate resumes both shows on the spot, so the tasks are done without an event loop.
  EXPECT_TRUE(first.isReady());
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(controller.visible());
  EXPECT_TRUE(controller.summoned());
}

// --- Release while a service call runs ---------------------------------------

TEST_F(ControllerTest, ReleasedWhileTheWindowIsStillShowingItDrivesNothingMore) {
  // The window service holds show() open; the controller is released
  // meanwhile, as at the end of a run. Under AddressSanitizer, code that
  // resumed inside the released controller is a use after free.
  struct Case {
    // hiddenFirst marks the cases that need a panel to summon: with the panel visible, the hotkey
    // would hide it and never reach the gate.
    const char* name;
    bool hiddenFirst;
    std::function<void()> startShowing;
  };
  const std::vector<Case> cases{
      {"start-up's second phase", false, [this] { finish(WindowController::initialize(services())); }},
      {"hotkey", true, [this] { hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey()); }},
      {"tray icon", true, [this] { tray.fire(TrayEvent{TrayEvent::Kind::mouseDown}); }},
      {"tray menu", true, [this] { chooseFromTrayMenu("show"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowController::releaseInstance();
    // Runs with the gate open, so that this start's own show completes before the hide.
    if (c.hiddenFirst) finish(start().hide());
    window.showGate.close();
    c.startShowing();
    // Makes sure the case really is stopped inside the show; otherwise the release below would
    // prove nothing.
    ASSERT_EQ(window.showGate.waiting(), 1u);

    WindowController::releaseInstance();
    // Cleared after the release, so an entry from here on can only come from code that went on in
    // spite of it.
    journal.entries.clear();
    window.showGate.open();

    // The message reads entries.front() only when the check fails, that is, when there is an entry
    // to read.
    EXPECT_TRUE(journal.entries.empty()) << "after the release the controller went on with " << journal.entries.front();
    EXPECT_TRUE(window.shown) << "the service's own call still completes";
    // Focusing is the controller's next step after a show, so a window left without focus means
    // that step did not run.
    EXPECT_FALSE(window.focused);
  }
}

// --- Centring ----------------------------------------------------------------

struct CentreCase {
  // The displays are listed apart from the primary, so a row can put the primary anywhere in the
  // list and show that the fallback does not simply take the first.
  const char* name;
  std::vector<Display> displays;
  Display primary;
  QPointF pointer;
  QPointF expected;
};

// Needs no fakes and no instance: the position is computed by a static function from its arguments
// alone.
class CentringTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentringTest, PlacesTheTopLeftCorner) {
  const CentreCase& c = GetParam();
  EXPECT_EQ(WindowController::centredPosition(c.displays, c.primary, c.pointer, QSizeF(440, 540)), c.expected);
}

// Each Display gives the full size, then the origin and the size of its work area. Here 40 pixels
// at the bottom are taken by a taskbar.
const Display laptop{QSizeF(1920, 1080), QPointF(0, 0), QSizeF(1920, 1040)};
const Display rightMonitor{QSizeF(2560, 1440), QPointF(1920, 0), QSizeF(2560, 1440)};
// To the left of the primary, so its x is negative. The panel takes 28 pixels at the top, which
// moves the work area's origin down and leaves 1024 - 28 = 996.
const Display leftMonitorWithTopPanel{QSizeF(1280, 1024), QPointF(-1280, 28), QSizeF(1280, 996)};

// The corner is the work area's origin plus half the room left over. On the right monitor that is
// 1920 + (2560 - 440) / 2 = 2980 and (1440 - 540) / 2 = 450; on the left one -1280 + 420 = -860
// and 28 + (996 - 540) / 2 = 256. Without a work size the full size is used: (1024 - 440) / 2 =
// 292 and (768 - 540) / 2 = 114, plus 30 where the origin is 30 down. Halves are not rounded:
// (1001 - 440) / 2 stays 280.5.
INSTANTIATE_TEST_SUITE_P(
    Controller, CentringTest,
    ::testing::Values(
        CentreCase{"bottom_taskbar", {laptop}, laptop, {10, 10}, {740, 250}},
        CentreCase{"pointer_on_second_display", {laptop, rightMonitor}, laptop, {3000, 700}, {1920 + 1060, 450}},
        CentreCase{"display_left_of_primary_with_panel",
                   {laptop, leftMonitorWithTopPanel},
                   laptop,
                   {-5, 500},
                   {-1280 + 420, 28 + 228}},
        CentreCase{"pointer_outside_every_display_goes_to_primary",
                   {rightMonitor, laptop},
                   laptop,
                   {9000, 9000},
                   {740, 250}},
        // The right and bottom edges belong to the next display.
        CentreCase{"right_edge_is_outside", {laptop, rightMonitor}, laptop, {1920, 5}, {1920 + 1060, 450}},
        CentreCase{"bottom_edge_is_outside", {rightMonitor, laptop}, laptop, {2000, 1440}, {740, 250}},
        // The pointer test spans the full height from the work area's
        // origin, so a point in the panel strip below the work area counts.
        CentreCase{"taskbar_strip_counts_for_its_display", {rightMonitor, laptop}, rightMonitor, {100, 1060},
                   {740, 250}},
        CentreCase{"missing_work_area_uses_full_size_at_origin",
                   {Display{QSizeF(1024, 768), std::nullopt, std::nullopt}},
                   Display{QSizeF(1024, 768), std::nullopt, std::nullopt},
                   {10, 10},
                   {292, 114}},
        CentreCase{"missing_work_size_uses_full_size",
                   {Display{QSizeF(1024, 768), QPointF(0, 30), std::nullopt}},
                   Display{QSizeF(1024, 768), QPointF(0, 30), std::nullopt},
                   {10, 40},
                   {292, 144}},
        CentreCase{"odd_work_area_keeps_half_pixels", {Display{QSizeF(1001, 801), QPointF(0, 0), QSizeF(1001, 801)}},
                   laptop, {1, 1}, {280.5, 130.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Tray -------------------------------------------------------------------

TEST_F(ControllerTest, TrayIconTooltipAndMenu) {
  start();
  // The path is given without "bin/..", so it has to be worked out and not just joined to the
  // program's directory.
  EXPECT_EQ(tray.iconPath, "/opt/orvanta/share/orvanta/tray_icon.ico");
  EXPECT_EQ(tray.toolTip, QStringLiteral("Orvanta — calculadora de cambio"));
  ASSERT_EQ(tray.menu.size(), 4u);
  EXPECT_EQ(tray.menu[0].key, "show");
  EXPECT_EQ(tray.menu[0].label, QStringLiteral("Abrir Orvanta"));
  EXPECT_TRUE(tray.menu[0].enabled);
  EXPECT_EQ(tray.menu[1].key, "choose_hotkey");
  EXPECT_EQ(tray.menu[1].label, QStringLiteral("Cambiar atajo…"));
  EXPECT_TRUE(tray.menu[1].enabled);
  EXPECT_EQ(tray.menu[2].kind, TrayMenuItem::Kind::separator);
  EXPECT_FALSE(tray.menu[2].enabled);
  EXPECT_EQ(tray.menu[3].key, "exit");
  EXPECT_EQ(tray.menu[3].label, QStringLiteral("Salir"));
  EXPECT_TRUE(tray.menu[3].enabled);
  // A set drops duplicates, so four ids remain only if all four differ.
  std::set<int> ids;
  for (const auto& item : tray.menu) ids.insert(item.id);
  EXPECT_EQ(ids.size(), 4u) << "every item, the separator too, has its own id";
}

TEST_F(ControllerTest, TrayEvents) {
  struct Case {
    // Each row names the event and its one effect, if it has any: the panel shows, the menu opens
    // or the program quits.
    const char* name;
    TrayEvent::Kind kind;
    int itemIndex;  // into the menu; -1 for none, 99 for an id not in it
    bool shows;
    bool popsUp;
    bool quits;
  };
  const std::vector<Case> cases{
      {"left press shows", TrayEvent::Kind::mouseDown, -1, true, false, false},
      {"left release does nothing", TrayEvent::Kind::mouseUp, -1, false, false, false},
      {"right press opens the menu", TrayEvent::Kind::rightMouseDown, -1, false, true, false},
      {"right release does nothing", TrayEvent::Kind::rightMouseUp, -1, false, false, false},
      {"open item shows", TrayEvent::Kind::menuItemClick, 0, true, false, false},
      {"choosing a key shows", TrayEvent::Kind::menuItemClick, 1, true, false, false},
      {"separator does nothing", TrayEvent::Kind::menuItemClick, 2, false, false, false},
      {"unknown id does nothing", TrayEvent::Kind::menuItemClick, 99, false, false, false},
      {"exit item quits", TrayEvent::Kind::menuItemClick, 3, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowController::releaseInstance();
    // The fakes outlive the controllers of this loop, so the marks of the previous case are wiped
    // by hand.
    window.destroyed = false;
    tray.removed = false;
    tray.menuPopUps = 0;
    window.shown = false;
    // Started hidden and so not summoned, which means that a shown window or a set flag below can
    // only come from the event.
    WindowController& controller = start(true);

    int id = 0;
    if (c.itemIndex == 99) {
      // One more than the largest id in the menu, so it cannot match an item however the ids are
      // given out.
      for (const auto& item : tray.menu) id = std::max(id, item.id + 1);
    } else if (c.itemIndex >= 0) {
      id = tray.menu[static_cast<std::size_t>(c.itemIndex)].id;
    }
    // Events that are not about the menu carry id 0 here, which they are expected to ignore.
    tray.fire(TrayEvent{c.kind, id});

    EXPECT_EQ(window.shown, c.shows);
    // Showing from the tray counts as a summon, so a later loss of focus hides the panel again.
    EXPECT_EQ(controller.summoned(), c.shows);
    EXPECT_EQ(tray.menuPopUps, c.popsUp ? 1 : 0);
    EXPECT_EQ(window.destroyed, c.quits);
    EXPECT_EQ(tray.removed, c.quits);
  }
}

TEST_F(ControllerTest, LeftPressOnAVisibleWindowDoesNotHideIt) {
  WindowController& controller = start();
  finish(controller.show());
  screen.pointer = {1, 1};
  tray.fire(TrayEvent{TrayEvent::Kind::mouseDown});
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(controller.visible());
  // A left press always asks for a show. The hotkey, in the same state, would hide the panel.
  EXPECT_FALSE(journal.contains("window.hide"));
}

TEST_F(ControllerTest, AFailingTraySetUpIsSwallowedAndStopsAtThatStep) {
  struct Case {
    // The steps run in the order icon, tooltip, menu, and the first failure ends them: a failing
    // tooltip leaves the menu unset too.
    const char* failing;
    bool toolTipSet, menuSet;
  };
  for (const Case& c : {Case{"tray.setIcon", false, false}, Case{"tray.setToolTip", false, false},
                        Case{"tray.setContextMenu", true, false}}) {
    SCOPED_TRACE(c.failing);
    WindowController::releaseInstance();
    // Otherwise a tooltip or menu left by the previous case could pass for this one's.
    tray.reset();
    hotKey.registered.clear();
    journal.failing = {c.failing};

    // finish hands on the failure of a task, so getting past this line and the next shows that the
    // tray's failure went no further.
    finish(WindowController::initialize(services()));
    WindowController::instance().bringUpDeferred();

    EXPECT_EQ(!tray.toolTip.isEmpty(), c.toolTipSet);
    EXPECT_EQ(!tray.menu.empty(), c.menuSet);
    EXPECT_EQ(hotKey.registered.size(), 1u) << "start-up goes on with the hotkey";
    // Still registered for tray events: a left press still summons.
    WindowController& controller = WindowController::instance();
    // The start showed the panel, so it is hidden first to give the press something to do.
    finish(controller.hide());
    tray.fire(TrayEvent{TrayEvent::Kind::mouseDown});
    EXPECT_TRUE(window.shown);
  }
}

// --- Hotkey -------------------------------------------------------------------

TEST_F(ControllerTest, RegistersCtrlAltSpaceSystemWideUnderARandomV4Uuid) {
  start();
  ASSERT_EQ(hotKey.registered.size(), 1u);
  const HotKey key = hotKey.registered.front();
  EXPECT_EQ(key.usbHidUsage, 0x0007002Cu);
  EXPECT_THAT(key.modifiers, ElementsAre(KeyModifier::control, KeyModifier::alt));
  EXPECT_EQ(key.scope, HotKeyScope::system);
  const QUuid uuid(key.identifier);
  // Text that is not a UUID parses to the null one, so this also checks the form of the
  // identifier.
  EXPECT_FALSE(uuid.isNull());
  EXPECT_EQ(uuid.version(), QUuid::Random);

  // Made once per run: a controller made again registers the same one.
  WindowController::releaseInstance();
  // Emptied so that the count below speaks for the second controller alone.
  hotKey.registered.clear();
  start();
  ASSERT_EQ(hotKey.registered.size(), 1u);
  EXPECT_EQ(hotKey.registered.front().identifier, key.identifier);
}

TEST_F(ControllerTest, HotKeySetUpReplacesEveryEarlierHotKey) {
  // A key left from before, with an identifier of its own, which must be gone after start-up.
  hotKey.registered = {HotKey{usbHidSpace, {KeyModifier::shift}, HotKeyScope::system, "earlier", {}, {}}};
  finish(WindowController::initialize(services()));
  EXPECT_LT(journal.indexOf("hotKey.unregisterAll"), journal.indexOf("hotKey.register"));
  ASSERT_EQ(hotKey.registered.size(), 1u);
  EXPECT_NE(hotKey.registered.front().identifier, "earlier");
}

TEST_F(ControllerTest, HotKeyEvents) {
  WindowController& controller = start();
  const QString own = toggleHotKey();
  // Shaped like the real identifier but with another value, so it can be turned away only by
  // comparing the two.
  const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);

  hotKey.fire(HotKeyEvent::Kind::keyUp, own);
  EXPECT_TRUE(window.shown) << "a release runs nothing";
  hotKey.fire(HotKeyEvent::Kind::keyDown, other);
  EXPECT_TRUE(window.shown) << "an unknown hotkey runs nothing";

  // A start that shows the panel leaves it visible, so the first toggle is a hide.
  hotKey.fire(HotKeyEvent::Kind::keyDown, own);
  EXPECT_FALSE(window.shown) << "the first press after start hides";
  hotKey.fire(HotKeyEvent::Kind::keyUp, own);
  EXPECT_FALSE(window.shown);
  hotKey.fire(HotKeyEvent::Kind::keyDown, own);
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(controller.summoned());
}

TEST_F(ControllerTest, AHotKeyPressWithTheDesktopsTokenHandsItToTheWindowBeforeTheShow) {
  start();
  hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey());
  // That first press has hidden the panel, so the next one is the show that the token is meant
  // for.
  ASSERT_FALSE(window.shown);
  EXPECT_EQ(journal.indexOf("window.useActivationToken"), -1) << "a press without a token sets none";
  journal.entries.clear();

  hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey(), "portal-token-4");
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.activationToken, "portal-token-4");
  // The window has to hold the token before it is shown, so the order matters and not just the
  // value.
  EXPECT_LT(journal.indexOf("window.useActivationToken"), journal.indexOf("window.show"));
}

TEST_F(ControllerTest, TheTriggerTheDesktopBoundReachesItsWatcher) {
  using State = HotKeyBinding::State;
  // Told while the key is still being registered, before anyone watches.
  hotKey.boundTrigger = "Super + K";
  WindowController& controller = start();
  std::vector<HotKeyBinding> heard;
  // A new watcher is told the present state at once, which is how it learns of a trigger that was
  // reported before it existed.
  controller.watchHotKeyBinding([&](const HotKeyBinding& binding) { heard.push_back(binding); });
  EXPECT_EQ(heard, (std::vector<HotKeyBinding>{{State::bound, "Super + K"}}));

  hotKey.changeTrigger(QUuid::createUuid().toString(QUuid::WithoutBraces), "Ctrl + J");
  // Repeats the trigger already known, so the watcher must not be called.
  hotKey.changeTrigger(toggleHotKey(), "Super + K");
  EXPECT_EQ(heard.size(), 1u) << "another key's trigger, or the same one again, changes nothing";
  hotKey.changeTrigger(toggleHotKey(), "Super + L");
  // An empty trigger means that the desktop has taken the key away, so the binding goes from bound
  // to unbound.
  hotKey.changeTrigger(toggleHotKey(), "");
  EXPECT_EQ(heard, (std::vector<HotKeyBinding>{
                       {State::bound, "Super + K"}, {State::bound, "Super + L"}, {State::unbound, ""}}));
  EXPECT_EQ(controller.hotKeyBinding(), (HotKeyBinding{State::unbound, ""}));
}

TEST_F(ControllerTest, StartUpDoesNotWaitForTheDesktopToAnswerTheHotKey) {
  using State = HotKeyBinding::State;
  struct Case {
    const char* name;
    // Without a refusal the key is bound; trigger is then the desktop's own wording for it, or
    // empty if it gives none.
    std::optional<HotKeyUnavailable::Reason> refusal;
    QString trigger;
    HotKeyBinding answered;
  };
  const std::vector<Case> cases{
      {"the keys asked for", std::nullopt, "", {State::bound, ""}},
      {"the desktop's own", std::nullopt, "Super + K", {State::bound, "Super + K"}},
      {"held by another program", HotKeyUnavailable::Reason::held, "", {State::held, ""}},
      {"no way to bind keys", HotKeyUnavailable::Reason::cannotBind, "", {State::unbound, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowController::releaseInstance();
    hotKey.refuseEvery(c.refusal);
    hotKey.boundTrigger = c.trigger;
    // Closed before initialize, so the registration that start-up begins stays open until the test
    // answers it.
    hotKey.answerGate.close();
    QCoro::Task<> startUp = WindowController::initialize(services());
    // No event loop has run, so the task can be ready only if initialize did not wait for the
    // registration.
    ASSERT_TRUE(startUp.isReady()) << "start-up, and with it the panel's mount, waited for the desktop";
    EXPECT_TRUE(window.shown);
    WindowController& controller = WindowController::instance();
    std::vector<HotKeyBinding> heard;
    controller.watchHotKeyBinding([&](const HotKeyBinding& binding) { heard.push_back(binding); });
    EXPECT_EQ(heard, (std::vector<HotKeyBinding>{{State::pending, ""}})) << "no key to name yet";

    hotKey.answerGate.open();
    // Exactly one more report, straight from pending to the final state, with nothing in between.
    EXPECT_EQ(heard, (std::vector<HotKeyBinding>{{State::pending, ""}, c.answered}));
    if (c.answered.state == State::bound) {
      hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey());
      EXPECT_FALSE(window.shown) << "the key bound late still toggles";
    }
    // The window and the tray work with or without the key.
    controller.bringUpDeferred();
    // Hidden first, because in the refused cases the panel is still shown from the start.
    finish(controller.hide());
    tray.fire(TrayEvent{TrayEvent::Kind::mouseDown});
    EXPECT_TRUE(window.shown);
    // toggleHotKey reads the first entry, so the next case should not find this one's key there.
    hotKey.registered.clear();
  }
}

TEST_F(ControllerTest, AGrabSeenOnlyOverX11WindowsIsNoKeyToNameYetItsPressesThereToggle) {
  using State = HotKeyBinding::State;
  struct Case {
    const char* name;
    HotKeyUnavailable::Reason reason;
    HotKeyBinding binding;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing else binds keys", HotKeyUnavailable::Reason::cannotBind, {State::unbound, ""}},
           {"another program holds the key", HotKeyUnavailable::Reason::held, {State::held, ""}},
       }) {
    SCOPED_TRACE(c.name);
    WindowController::releaseInstance();
    hotKey.registered.clear();
    hotKey.refuseEvery(c.reason);
    hotKey.onlyInX11Windows = true;
    WindowController& controller = start();
    // The binding follows the reason for the refusal as if there were no grab at all, so the panel
    // does not promise a key that works only in some windows.
    EXPECT_EQ(controller.hotKeyBinding(), c.binding);
    ASSERT_EQ(hotKey.registered.size(), 1u);
    // The grab is kept in spite of the exception, so its events must still be matched to the
    // toggle.
    hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey());
    EXPECT_FALSE(window.shown) << "a press over an X11 window toggles";
  }
}

TEST_F(ControllerTest, ReleasedWhileTheDesktopStillWeighsTheHotKeyHearsNothingMore) {
  // start still returns with the gate closed, because start-up does not wait for this answer.
  hotKey.answerGate.close();
  start();
  std::vector<HotKeyBinding> heard;
  WindowController::instance().watchHotKeyBinding([&](const HotKeyBinding& binding) { heard.push_back(binding); });
  WindowController::releaseInstance();
  hotKey.answerGate.open();
  // The one report is the pending state told on watching; the answer after the release must not
  // reach the watcher.
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ControllerTest, TheToggleIsNamedAndDescribedForTheDesktop) {
  start();
  ASSERT_EQ(hotKey.registered.size(), 1u);
  // The identifier is random in each run, so the fixed name is what a desktop can know the
  // shortcut by from one run to the next.
  EXPECT_EQ(hotKey.registered.front().name, "toggle") << "the same in every run";
  EXPECT_FALSE(hotKey.registered.front().description.isEmpty());
}

// --- Choosing the key ---------------------------------------------------------

const KeyCombination ctrlAltK{0x0007000E, {KeyModifier::control, KeyModifier::alt}};
// The key codes are those of the controller's key combinations; this one is written out as
// "Super+J" in the store.
const KeyCombination superJ{0x0007000D, {KeyModifier::meta}};

// Adds a preference store and a record of each reported choice to the controller's fixture, for
// tests that change the summoning key.
class KeyChoiceTest : public ControllerTest {
 protected:
  // Shared with the controller and kept by the fixture, so a test can read what was written.
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  std::vector<HotKeyChoice> choices;

  // Started shown, the store handed over as start-up does, and the panel
  // hidden again, as it mostly is when the tray's menu is used.
  WindowController& startChoosing(std::optional<KeyCombination> chosenBefore = std::nullopt) {
    DesktopServices started = services();
    // Left alone when no key is given, so that the default combination applies.
    if (chosenBefore) started.summoningKeys = *chosenBefore;
    finish(WindowController::initialize(started));
    WindowController& controller = WindowController::instance();
    controller.bringUpDeferred();
    controller.rememberHotKeysIn(store);
    controller.watchHotKeyChoice([this](const HotKeyChoice& choice) { choices.push_back(choice); });
    finish(controller.hide());
    journal.entries.clear();
    // Drops what was reported during set-up, so a test's list begins with its own first step.
    choices.clear();
    return controller;
  }

  // The result points into the fake's list and is good only until the next registration. Tests
  // that change the key copy the identifier first.
  const HotKey& onlyKey() const {
    EXPECT_EQ(hotKey.registered.size(), 1u);
    return hotKey.registered.front();
  }
};

TEST_F(KeyChoiceTest, AStartRegistersTheKeyChosenBefore) {
  startChoosing(ctrlAltK);
  EXPECT_EQ(keyCombinationOf(onlyKey()), ctrlAltK);
  EXPECT_FALSE(onlyKey().replacesDesktopChoice) << "a plain start leaves the desktop's own record alone";
  EXPECT_EQ(WindowController::instance().hotKeyBinding(), (HotKeyBinding{HotKeyBinding::State::bound, "", ctrlAltK}));
}

TEST_F(KeyChoiceTest, TheTrayItemSummonsThePanelListeningForTheKeys) {
  WindowController& controller = startChoosing();
  chooseFromTrayMenu("choose_hotkey");
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.focused);
  EXPECT_TRUE(controller.summoned()) << "a focus loss hides it, and ends the choice";
  // Exactly one report, and without keys, as none have been pressed yet.
  EXPECT_EQ(choices, (std::vector<HotKeyChoice>{{HotKeyChoice::State::listening, {}}}));
  EXPECT_FALSE(journal.contains("hotKey.unregisterAll")) << "the old key works until a new one is chosen";

  // Losing focus both hides the panel and ends the choice. Nothing was registered anew, so the key
  // is still the default one.
  window.fire(WindowEvent::blur);
  EXPECT_FALSE(window.shown);
  EXPECT_EQ(controller.hotKeyChoice().state, HotKeyChoice::State::off);
  EXPECT_EQ(keyCombinationOf(onlyKey()), defaultKeyCombination());
}

TEST_F(KeyChoiceTest, AChosenKeyReplacesTheOldOneAndIsKept) {
  WindowController& controller = startChoosing();
  // A copy, since registering the new key replaces the entry it was read from.
  const QString identifier = onlyKey().identifier;
  chooseFromTrayMenu("choose_hotkey");
  journal.entries.clear();

  controller.chooseHotKey(ctrlAltK);

  // The whole journal, so it also shows that changing the key makes no window or tray call.
  EXPECT_THAT(journal.entries, ElementsAre("hotKey.unregisterAll", "hotKey.register"));
  EXPECT_EQ(keyCombinationOf(onlyKey()), ctrlAltK);
  EXPECT_TRUE(onlyKey().replacesDesktopChoice) << "the desktop's own record takes the user's new choice";
  // The identifier stays the same, so presses of the new key are matched as those of the old one
  // were.
  EXPECT_EQ(onlyKey().identifier, identifier);
  EXPECT_EQ(onlyKey().name, "toggle") << "the desktop files it where it filed the old one";
  EXPECT_EQ(controller.hotKeyBinding(), (HotKeyBinding{HotKeyBinding::State::bound, "", ctrlAltK}));
  // The watcher hears each step in turn; trying already carries the keys, so the panel can name
  // them before the desktop has answered.
  EXPECT_EQ(choices, (std::vector<HotKeyChoice>{{HotKeyChoice::State::listening, {}},
                                                {HotKeyChoice::State::trying, ctrlAltK},
                                                {HotKeyChoice::State::changed, ctrlAltK}}));
  EXPECT_EQ(store->readString(hotKeyPreference), "Ctrl+Alt+K");
  EXPECT_TRUE(window.shown) << "the panel stays to show the new key";

  hotKey.fire(HotKeyEvent::Kind::keyDown, identifier);
  EXPECT_FALSE(window.shown) << "the new key toggles";
  hotKey.fire(HotKeyEvent::Kind::keyDown, identifier);
  EXPECT_TRUE(window.shown);
}

TEST_F(KeyChoiceTest, AKeyThatCannotBeHadLeavesTheOldOneRegistered) {
  using State = HotKeyChoice::State;
  struct Case {
    const char* name;
    HotKeyUnavailable::Reason reason;
    State told;
  };
  for (const Case& c : {Case{"held by another program", HotKeyUnavailable::Reason::held, State::held},
                        Case{"refused by the desktop", HotKeyUnavailable::Reason::cannotBind, State::refused}}) {
    SCOPED_TRACE(c.name);
    WindowController::releaseInstance();
    hotKey.registered.clear();
    // The previous case's refusal refers to that case's variables and would be called by this
    // start's registration, so it is removed first.
    hotKey.refuses = nullptr;
    // The previous case ended by storing Super+J, which would break the check below that a refused
    // key stores nothing.
    store = std::make_shared<MemoryPreferenceStore>();
    WindowController& controller = startChoosing();
    // Refuses this one combination only: the attempt fails, but putting the old key back succeeds.
    hotKey.refuses = [&](const HotKey& key) -> std::optional<HotKeyUnavailable::Reason> {
      if (keyCombinationOf(key) == ctrlAltK) return c.reason;
      return std::nullopt;
    };
    chooseFromTrayMenu("choose_hotkey");

    controller.chooseHotKey(ctrlAltK);

    EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{c.told, ctrlAltK}));
    EXPECT_EQ(keyCombinationOf(onlyKey()), defaultKeyCombination()) << "the old key, registered again";
    // Going back to the old key is no new choice by the user, so the desktop's record is not to be
    // replaced.
    EXPECT_FALSE(onlyKey().replacesDesktopChoice);
    EXPECT_EQ(controller.hotKeyBinding(), (HotKeyBinding{HotKeyBinding::State::bound, "", defaultKeyCombination()}));
    // A key is written only once it has been registered, so a refused one is not tried again at
    // the next start.
    EXPECT_FALSE(store->readString(hotKeyPreference).has_value());
    // The panel listens on: the old key, pressed now, is the one kept.
    hotKey.fire(HotKeyEvent::Kind::keyDown, onlyKey().identifier);
    // After a refusal the panel goes on listening, so this press picks the key instead of
    // toggling.
    EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{State::changed, defaultKeyCombination()}));
    hotKey.fire(HotKeyEvent::Kind::keyDown, onlyKey().identifier);
    EXPECT_FALSE(window.shown) << "the old key still toggles";

    // The press above hid the panel and ended the choice, so a new one is begun before other keys
    // are offered.
    controller.beginHotKeyChoice();
    controller.chooseHotKey(superJ);
    EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{State::changed, superJ}));
    EXPECT_EQ(keyCombinationOf(onlyKey()), superJ);
    EXPECT_EQ(store->readString(hotKeyPreference), "Super+J");
  }
}

TEST_F(KeyChoiceTest, WhatCannotSummonIsNoChoice) {
  WindowController& controller = startChoosing();
  chooseFromTrayMenu("choose_hotkey");
  journal.entries.clear();
  // In turn: a key with no modifier, one with Shift alone, and one that has Control but a key code
  // that is not accepted.
  for (const KeyCombination& keys : {KeyCombination{0x0007000E, {}}, KeyCombination{0x0007000E, {KeyModifier::shift}},
                                     KeyCombination{0x00070028, {KeyModifier::control}}}) {
    controller.chooseHotKey(keys);
  }
  // Refused before the old key is given up, so the desktop is not asked and the toggle works
  // throughout.
  EXPECT_TRUE(journal.entries.empty());
  EXPECT_EQ(controller.hotKeyChoice().state, HotKeyChoice::State::listening);
}

TEST_F(KeyChoiceTest, TheOwnKeyPressedWhileListeningIsTheKeyKept) {
  WindowController& controller = startChoosing();
  chooseFromTrayMenu("choose_hotkey");
  journal.entries.clear();
  // The desktop delivers the registered key as a hotkey event, so while listening the controller
  // has to take that event as the answer.
  hotKey.fire(HotKeyEvent::Kind::keyDown, onlyKey().identifier);
  EXPECT_TRUE(window.shown) << "not a toggle that hides the panel waiting for it";
  EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{HotKeyChoice::State::changed, defaultKeyCombination()}));
  EXPECT_FALSE(journal.contains("hotKey.register")) << "nothing to register again";
  // The choice is over, so the same event means a toggle again and hides the panel.
  hotKey.fire(HotKeyEvent::Kind::keyDown, onlyKey().identifier);
  EXPECT_FALSE(window.shown) << "once chosen, it toggles again";
}

TEST_F(KeyChoiceTest, OneChangeAtATimeWhileTheDesktopWeighsIt) {
  WindowController& controller = startChoosing();
  chooseFromTrayMenu("choose_hotkey");
  // Closed after the start, so the registration held back is the one for the new key.
  hotKey.answerGate.close();
  controller.chooseHotKey(ctrlAltK);
  // Comes while the first key is still being tried, so it is dropped and not queued; the final key
  // below is still the first one.
  controller.chooseHotKey(superJ);
  controller.beginHotKeyChoice();
  EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{HotKeyChoice::State::trying, ctrlAltK}));
  hotKey.answerGate.open();
  EXPECT_EQ(keyCombinationOf(onlyKey()), ctrlAltK);
  EXPECT_EQ(controller.hotKeyChoice().state, HotKeyChoice::State::changed);
}

TEST_F(KeyChoiceTest, AHiddenPanelHearsNoOutcomeButTheKeyStillChanges) {
  WindowController& controller = startChoosing();
  chooseFromTrayMenu("choose_hotkey");
  hotKey.answerGate.close();
  controller.chooseHotKey(ctrlAltK);
  // Hiding ends the choice as the panel sees it but does not cancel the registration already under
  // way.
  finish(controller.hide());
  hotKey.answerGate.open();
  EXPECT_EQ(controller.hotKeyChoice().state, HotKeyChoice::State::off);
  EXPECT_EQ(keyCombinationOf(onlyKey()), ctrlAltK);
  // The outcome is still stored, so the next start uses the new key even though nobody saw it
  // confirmed.
  EXPECT_EQ(store->readString(hotKeyPreference), "Ctrl+Alt+K");
}

TEST_F(KeyChoiceTest, ALaterStartsKeysAreTriedInTheShownPanel) {
  WindowController& controller = startChoosing();
  controller.onHotKeyRequest(superJ, "launcher-3_TIME7");
  EXPECT_TRUE(window.shown);
  EXPECT_EQ(window.activationToken, "launcher-3_TIME7");
  // The panel is shown first, so that it is there to tell how the attempt goes.
  EXPECT_LT(journal.indexOf("window.show"), journal.indexOf("hotKey.register"));
  EXPECT_EQ(keyCombinationOf(onlyKey()), superJ);
  // Keys given on a later start count as the user's new choice, just like keys pressed in the
  // panel.
  EXPECT_TRUE(onlyKey().replacesDesktopChoice);
  EXPECT_EQ(controller.hotKeyChoice(), (HotKeyChoice{HotKeyChoice::State::changed, superJ}));
  EXPECT_EQ(store->readString(hotKeyPreference), "Super+J");
}

TEST_F(KeyChoiceTest, AKeyChosenBeforeTheStoreOpensIsKeptOnceItIs) {
  finish(WindowController::initialize(services()));
  WindowController& controller = WindowController::instance();
  // No store has been handed over yet, so the key is registered now and its writing has to wait.
  controller.onHotKeyRequest(ctrlAltK, {});
  EXPECT_EQ(keyCombinationOf(onlyKey()), ctrlAltK);
  controller.rememberHotKeysIn(store);
  // The key chosen earlier is written when the store arrives; without that it would be lost at the
  // end of the run.
  EXPECT_EQ(store->readString(hotKeyPreference), "Ctrl+Alt+K");
}

// --- Later starts and a start at login ----------------------------------------

TEST_F(ControllerTest, ALaunchRequestTogglesAndItsTokenReachesTheWindowBeforeTheShow) {
  WindowController& controller = start();

  controller.onLaunchRequest("launcher-1_TIME5");
  EXPECT_FALSE(window.shown) << "the panel shown at start is hidden, as by the hotkey";
  // The token is handed over before the toggle is decided, so it arrives even when the request
  // ends in a hide.
  EXPECT_LT(journal.indexOf("window.useActivationToken"), journal.indexOf("window.hide"));
  // indexOf finds the first entry, so the token of the first request has to be out of the way.
  journal.entries.clear();

  controller.onLaunchRequest("launcher-2_TIME9");
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.focused);
  EXPECT_EQ(window.activationToken, "launcher-2_TIME9");
  EXPECT_LT(journal.indexOf("window.useActivationToken"), journal.indexOf("window.show"));
  EXPECT_TRUE(controller.summoned()) << "so a focus loss hides it again";
  window.fire(WindowEvent::blur);
  EXPECT_FALSE(window.shown);
}

TEST_F(ControllerTest, AStartAtLoginSetsEverythingUpButShowsOnlyOnTheFirstSummon) {
  DesktopServices hidden = services();
  hidden.startHidden = true;
  finish(WindowController::initialize(hidden));
  WindowController& controller = WindowController::instance();

  // A hidden start settles the form of the window without mapping it even briefly.
  EXPECT_FALSE(journal.contains("window.show"));
  EXPECT_FALSE(journal.contains("window.focus"));
  EXPECT_FALSE(controller.visible());
  EXPECT_TRUE(window.skipTaskbar);
  EXPECT_EQ(window.maximumSize, QSizeF(440, 540));
  // bringUpDeferred has not been called here, so initialize itself set up the tray.
  EXPECT_FALSE(tray.menu.empty()) << "with nothing shown, the icon does not wait";
  // The reverse of a shown start, where the tray comes after the hotkey: with no window to see,
  // the icon is the first way in.
  EXPECT_LT(journal.indexOf("tray.setContextMenu"), journal.indexOf("hotKey.register"));
  ASSERT_EQ(hotKey.registered.size(), 1u);

  hotKey.fire(HotKeyEvent::Kind::keyDown, toggleHotKey());
  EXPECT_TRUE(window.shown) << "the first press shows it";
  EXPECT_TRUE(window.focused);
  EXPECT_TRUE(controller.summoned());
}

// --- Quit ---------------------------------------------------------------------

TEST_F(ControllerTest, QuitRemovesTheHotKeyThenTheIconThenTheWindow) {
  start();
  // Copied before quitting, because unregisterAll empties the list it is read from.
  const QString own = toggleHotKey();
  chooseFromTrayMenu("exit");
  // The full journal after the menu click, so an extra call, such as a hide on the way out, would
  // fail here too.
  EXPECT_THAT(journal.entries, ElementsAre("hotKey.unregisterAll", "tray.destroy", "window.destroy"));

  // The hotkey no longer reaches the controller.
  hotKey.fire(HotKeyEvent::Kind::keyDown, own);
  // The window was shown at the start, so a press that still got through would have hidden it.
  EXPECT_FALSE(journal.contains("window.hide"));
}

TEST_F(ControllerTest, QuitStopsAtAFailingStep) {
  start();
  journal.failing = {"tray.destroy"};
  chooseFromTrayMenu("exit");
  // The attempt is recorded before it fails, so this shows that quitting got as far as the icon.
  EXPECT_TRUE(journal.contains("tray.destroy"));
  // The window's destruction is the step after the tray's and does not follow a failure there.
  EXPECT_FALSE(window.destroyed);
}

}  // namespace
}  // namespace orvanta
