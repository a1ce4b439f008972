// The hidden program sleeps until the next summon: nothing in the panel may
// leave a timer armed once its window is gone from the screen.

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "app/orvanta_app.h"
#include "panel_fixture.h"

using namespace std::chrono_literals;

namespace orvanta::testing {
namespace {

// How long Qt's event loop in this thread would sleep before a timer of
// its own woke it: -1 for as long as nothing else happens. Asked of the
// GLib context Qt's dispatcher runs on, which is where every timer of the
// thread (Qt's own caches and animations included) ends up.
int msUntilATimerWakesTheLoop() {
  QApplication::processEvents();
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return -2;
  gint priority = 0;
  g_main_context_prepare(context, &priority);
  GPollFD fds[64];
  gint timeout = 0;
  const gint count = std::min<gint>(g_main_context_query(context, priority, &timeout, fds, 64), 64);
  for (gint i = 0; i < count; ++i) fds[i].revents = 0;
  g_main_context_check(context, priority, fds, count);
  g_main_context_release(context);
  return timeout;
}

void runFor(std::chrono::milliseconds time) { QTest::qWait(int(time.count())); }

TEST(EventLoopProbe, SeesAnArmedTimerAndItsGoing) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(10s);
  const int armed = msUntilATimerWakesTheLoop();
  EXPECT_GT(armed, 0);
  EXPECT_LE(armed, 10000);
  timer.stop();
  EXPECT_EQ(msUntilATimerWakesTheLoop(), -1);
}

class HiddenPanel : public PanelTest {};

// The page, the panel and the process settings as the program has them.
TEST_F(HiddenPanel, ArmsNoTimer) {
  OrvantaApp::settleProcess();
  _container = std::make_unique<ProviderContainer>(
      scheduler, std::vector<Override>{sharedPreferencesProvider.fixedTo(store), ratesOverride(Rates::snapshot)});
  window = std::make_unique<QWidget>();
  window->resize(440, 540);
  window->show();
  panel = &OrvantaApp().mount(*window, *_container, scheduler, clipboard, [this] { ++closes; });
  window->activateWindow();
  input().setFocus();
  type("12+3");
  // The fade-in ends, the caret blinks, the rates arrive.
  runFor(400ms);
  ASSERT_TRUE(input().hasFocus());
  ASSERT_NE(msUntilATimerWakesTheLoop(), -1) << "the caret should blink while shown";

  window->hide();
  runFor(100ms);
  EXPECT_EQ(msUntilATimerWakesTheLoop(), -1);
}

}  // namespace
}  // namespace orvanta::testing
