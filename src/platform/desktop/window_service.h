#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "platform/desktop/geometry.h"

namespace orvanta {

enum class WindowEvent {
  blur,
  focus,
  close,
  move,
  resize,
  minimize,
  maximize,
  restore,
  enterFullScreen,
  leaveFullScreen,
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowEvent(WindowEvent event) = 0;
};

// The program's one top-level window. Every operation may complete later
// than it is asked for, so callers await them in the order they need.
class WindowService {
 public:
  virtual ~WindowService() = default;

  virtual void addListener(WindowListener& listener) = 0;
  virtual void removeListener(WindowListener& listener) = 0;

  virtual QCoro::Task<> ensureInitialized() = 0;
  virtual QCoro::Task<> waitUntilReadyToShow() = 0;

  // Hides or shows the title bar; the window buttons go with it unless
  // `windowButtonsVisible`.
  virtual QCoro::Task<> setTitleBarHidden(bool hidden, bool windowButtonsVisible) = 0;

  virtual QCoro::Task<bool> isFullScreen() = 0;
  virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<> unmaximize() = 0;
  virtual QCoro::Task<bool> isMinimized() = 0;
  virtual QCoro::Task<> restore() = 0;

  virtual QCoro::Task<QRectF> getBounds() = 0;
  virtual QCoro::Task<> setSize(QSizeF size) = 0;
  virtual QCoro::Task<> setPosition(QPointF position, bool animate) = 0;
  virtual QCoro::Task<> setResizable(bool resizable) = 0;
  virtual QCoro::Task<> setMinimumSize(QSizeF size) = 0;
  virtual QCoro::Task<> setMaximumSize(QSizeF size) = 0;
  virtual QCoro::Task<> setHasShadow(bool hasShadow) = 0;
  virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;

  // The launcher's activation token (an X11 startup id or an
  // xdg-activation token) of the request that is about to show or hide
  // the window. The next show hands it to the window manager, so focus
  // stealing prevention lets the window have the keyboard; a hide instead
  // only ends the launcher's startup feedback.
  virtual void useActivationToken(const QByteArray& token) = 0;

  // Maps the window in front of the others as the active window.
  virtual QCoro::Task<> show() = 0;
  virtual QCoro::Task<> focus() = 0;
  virtual QCoro::Task<> hide() = 0;
  virtual QCoro::Task<> destroy() = 0;
};

}  // namespace orvanta
