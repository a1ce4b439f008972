#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/window_service.h"

// The one Qt Widgets type the desktop services show outside: the window the
// panel is mounted into.
class QWidget;

namespace orvanta {

// The launcher window as a frameless Qt tool window on X11. The taskbar
// and pager states and the activation go through EWMH directly, since Qt
// has no portable call for either.
class X11WindowService final : public QObject, public QAbstractNativeEventFilter, public WindowService {
  Q_OBJECT

 public:
  X11WindowService();
  ~X11WindowService() override;

  // The top-level widget the user interface is mounted into; null once the
  // window is destroyed.
  QWidget* widget() const;

  void addListener(WindowListener& listener) override;
  void removeListener(WindowListener& listener) override;

  QCoro::Task<> ensureInitialized() override;
  QCoro::Task<> waitUntilReadyToShow() override;
  QCoro::Task<> setTitleBarHidden(bool hidden, bool windowButtonsVisible) override;
  QCoro::Task<bool> isFullScreen() override;
  QCoro::Task<> setFullScreen(bool fullScreen) override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<> unmaximize() override;
  QCoro::Task<bool> isMinimized() override;
  QCoro::Task<> restore() override;
  QCoro::Task<QRectF> getBounds() override;
  QCoro::Task<> setSize(QSizeF size) override;
  QCoro::Task<> setPosition(QPointF position, bool animate) override;
  QCoro::Task<> setResizable(bool resizable) override;
  QCoro::Task<> setMinimumSize(QSizeF size) override;
  QCoro::Task<> setMaximumSize(QSizeF size) override;
  QCoro::Task<> setHasShadow(bool hasShadow) override;
  QCoro::Task<> setSkipTaskbar(bool skip) override;
  void useActivationToken(const QByteArray& token) override;
  QCoro::Task<> show() override;
  QCoro::Task<> focus() override;
  QCoro::Task<> hide() override;
  QCoro::Task<> destroy() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void notify(WindowEvent event);
  QWidget& window();
  void watchNativeWindow();
  void writeSkipStatesBeforeMap();
  void sendSkipStatesMessage();
  void sendActivationMessage();
  void writeStartupId(const QByteArray& token);
  void deleteStartupId();
  void sendStartupRemove(const QByteArray& token);
  bool isMapped() const;
  void onFirstExpose();

  QPointer<QWidget> _widget;
  std::vector<WindowListener*> _listeners;
  bool _skipTaskbar = false;
  bool _watchingNative = false;
  bool _skipStatesOnMap = false;
  bool _activateOnMap = false;
  bool _focused = false;
  // The request number of our own write of the window's states before a
  // map, whose change notice is not passed on to Qt (see nativeEventFilter).
  std::optional<std::uint16_t> _ownStatesWrite;
  QByteArray _activationToken;
  bool _startupIdOnWindow = false;
};

}  // namespace orvanta
