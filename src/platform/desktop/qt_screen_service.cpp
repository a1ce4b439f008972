#include "platform/desktop/qt_screen_service.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <stdexcept>

namespace orvanta {

namespace {

Display displayOf(const QScreen& screen) {
  const QRect full = screen.geometry();
  const QRect work = screen.availableGeometry();
  Display display{Size{double(full.width()), double(full.height())}, std::nullopt, std::nullopt};
  if (work.isValid()) {
    display.workAreaOrigin = Point{double(work.x()), double(work.y())};
    display.workAreaSize = Size{double(work.width()), double(work.height())};
  }
  return display;
}

}  // namespace

QCoro::Task<Display> QtScreenService::getPrimaryDisplay() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) throw std::runtime_error("no display");
  co_return displayOf(*primary);
}

QCoro::Task<std::vector<Display>> QtScreenService::getAllDisplays() {
  std::vector<Display> displays;
  for (const QScreen* screen : QGuiApplication::screens()) displays.push_back(displayOf(*screen));
  co_return displays;
}

QCoro::Task<Point> QtScreenService::getCursorScreenPoint() {
  const QPoint pos = QCursor::pos();
  co_return Point{double(pos.x()), double(pos.y())};
}

}  // namespace orvanta
