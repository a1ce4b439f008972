#include "platform/desktop/qt_tray_service.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace orvanta {

struct QtTrayService::Parts {
  QSystemTrayIcon icon;
  std::unique_ptr<QMenu> menu;
};

QtTrayService::QtTrayService() : _parts(std::make_unique<Parts>()) {
  // Qt's XEmbed icon reports both buttons as they go down; a
  // StatusNotifierItem host reports them when its own click completes.
  connect(&_parts->icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) notify(TrayEvent{TrayEvent::Kind::mouseDown});
    if (reason == QSystemTrayIcon::Context) notify(TrayEvent{TrayEvent::Kind::rightMouseDown});
  });
}

QtTrayService::~QtTrayService() {
  _parts->icon.hide();
  _parts->icon.setContextMenu(nullptr);
}

void QtTrayService::addListener(TrayListener& listener) {
  if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end()) _listeners.push_back(&listener);
}

void QtTrayService::removeListener(TrayListener& listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), &listener), _listeners.end());
}

void QtTrayService::notify(const TrayEvent& event) {
  const auto listeners = _listeners;
  for (TrayListener* listener : listeners) listener->onTrayEvent(event);
}

QCoro::Task<> QtTrayService::setIcon(const QString& absolutePath) {
  // QIcon loads lazily and shows nothing for a file it cannot read; asking
  // the reader first turns that into a failure the caller sees.
  QImageReader reader(absolutePath);
  if (!reader.canRead()) throw TrayFailure("unreadable tray icon: " + absolutePath.toStdString());
  const QIcon icon(absolutePath);
  if (icon.availableSizes().isEmpty()) throw TrayFailure("empty tray icon: " + absolutePath.toStdString());
  _parts->icon.setIcon(icon);
  _parts->icon.show();
  co_return;
}

QCoro::Task<> QtTrayService::setToolTip(const QString& text) {
  _parts->icon.setToolTip(text);
  co_return;
}

QCoro::Task<> QtTrayService::setContextMenu(const std::vector<TrayMenuItem>& items) {
  auto menu = std::make_unique<QMenu>();
  for (const TrayMenuItem& item : items) {
    if (item.kind == TrayMenuItem::Kind::separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(item.label);
    action->setEnabled(item.enabled);
    const int id = item.id;
    connect(action, &QAction::triggered, this,
            [this, id] { notify(TrayEvent{TrayEvent::Kind::menuItemClick, id}); });
  }
  // Handing the menu to the icon lets a StatusNotifierItem host show it;
  // the XEmbed icon opens it itself on the button press.
  _parts->icon.setContextMenu(menu.get());
  _parts->menu = std::move(menu);
  co_return;
}

QCoro::Task<> QtTrayService::popUpContextMenu() {
  QMenu* menu = _parts->menu.get();
  if (menu && !menu->isVisible()) menu->popup(QCursor::pos());
  co_return;
}

QCoro::Task<> QtTrayService::destroy() {
  _parts->icon.hide();
  co_return;
}

}  // namespace orvanta
