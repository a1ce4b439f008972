/*
 * Answers from Qt's current screen list and cursor position, keeping no state between calls.
 * Nothing here awaits, so each task has its result or failure as soon as it is called.
 */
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
  Display display{QSizeF(full.size()), std::nullopt, std::nullopt};
  // A rectangle without width or height leaves both work area fields empty, not zero-sized.
  if (work.isValid()) {
    display.workAreaOrigin = QPointF(work.topLeft());
    display.workAreaSize = QSizeF(work.size());
  }
  return display;
}

}  // namespace

QCoro::Task<Display> QtScreenService::getPrimaryDisplay() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  // Thrown inside the coroutine, so it reaches the caller at the await.
  if (!primary) throw std::runtime_error("no display");
  co_return displayOf(*primary);
}

QCoro::Task<std::vector<Display>> QtScreenService::getAllDisplays() {
  std::vector<Display> displays;
  for (const QScreen* screen : QGuiApplication::screens()) displays.push_back(displayOf(*screen));
  co_return displays;
}

QCoro::Task<QPointF> QtScreenService::getCursorScreenPoint() { co_return QPointF(QCursor::pos()); }

}  // namespace orvanta
