/*
 * Mounts the panel into a live window through OrvantaApp, then checks both that window and the
 * application-wide name, font and palette. A second test writes through QtClipboard and reads the
 * text back from Qt's own clipboard.
 */
#include "app/orvanta_app.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta::testing {
namespace {

TEST(OrvantaAppMount, FillsAnAlreadyShownWindowWithOneOpaquePageHoldingThePanel) {
  VirtualScheduler scheduler;
  FakeClipboard clipboard;
  ProviderContainer container(
      scheduler,
      {sharedPreferencesProvider.fixedTo(std::make_shared<MemoryPreferenceStore>()),
       ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return fixtureSnapshot(); })});
  // Declared after the container, scheduler and clipboard, so it is destroyed first and takes the
  // panel with it while they still exist.
  QWidget window;
  window.resize(440, 540);
  // Whatever the window controller left in it gives way.
  auto* placeholder = new QVBoxLayout(&window);
  placeholder->addWidget(new QLabel("placeholder"));
  window.show();
  QApplication::processEvents();

  int closes = 0;
  LauncherPanel& panel = OrvantaApp().mount(window, container, scheduler, clipboard, [&] { ++closes; });
  // Delivers posted layout and show events before visibility and geometry are read.
  QApplication::processEvents();

  EXPECT_EQ(window.windowTitle(), "Orvanta");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Orvanta");
  EXPECT_TRUE(panel.isVisible());
  QWidget* page = panel.parentWidget();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), &window);
  EXPECT_TRUE(page->autoFillBackground());
  EXPECT_EQ(page->palette().color(QPalette::Window), QColor::fromRgba(0xFF202022));
  // A child's geometry is in its parent's coordinates, so equality means the page starts at (0, 0)
  // and spans 440 by 540.
  EXPECT_EQ(page->geometry(), window.rect());
  EXPECT_EQ(panel.geometry(), page->rect());

  const QStringList families = QApplication::font().families();
  EXPECT_EQ(families, (QStringList{"Segoe UI Variable", "Segoe UI", "Orvanta Text", "Inter", "Roboto"}));
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor::fromRgba(0xFFE87722));

  // The first call fetches the callback, the second runs it.
  panel.onClose()();
  EXPECT_EQ(closes, 1);
}

TEST(QtClipboardWrite, ReplacesTheClipboardWithPlainText) {
  QGuiApplication::clipboard()->setText("before");
  QtClipboard clipboard;
  // Non-ASCII characters show that the bytes are decoded as UTF-8.
  clipboard.setText("1.280,00 — ₮");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1.280,00 — ₮"));
}

}  // namespace
}  // namespace orvanta::testing
