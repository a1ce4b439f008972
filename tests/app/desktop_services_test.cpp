// The real desktop services where they can be run without a display: the
// shipped tray icon and its image plugin, the tray service's refusal of a
// file it cannot show, and the hotkey service without an X11 connection.

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include "platform/desktop/qt_tray_service.h"
#include "platform/desktop/x11_hotkey_service.h"

namespace orvanta {
namespace {

// Runs a task the services finish at once and rethrows its failure.
void finish(QCoro::Task<> task) {
  std::exception_ptr failure;
  auto await = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  auto awaiting = await();
  if (failure) std::rethrow_exception(failure);
}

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
  const HotKey hotKey{usbHidSpace, {KeyModifier::control, KeyModifier::alt}, HotKeyScope::system, "id"};
  EXPECT_THROW(finish(service.registerHotKey(hotKey)), HotKeyUnavailable);
  EXPECT_NO_THROW(finish(service.unregisterAll()));
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
