#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "platform/desktop/tray_service.h"

namespace orvanta {

// The tray icon through QSystemTrayIcon: an XEmbed icon under X11 tray
// hosts, a StatusNotifierItem where a session bus offers one.
class QtTrayService final : public QObject, public TrayService {
  Q_OBJECT

 public:
  QtTrayService();
  ~QtTrayService() override;

  void addListener(TrayListener& listener) override;
  void removeListener(TrayListener& listener) override;

  QCoro::Task<> setIcon(const QString& absolutePath) override;
  QCoro::Task<> setToolTip(const QString& text) override;
  QCoro::Task<> setContextMenu(const std::vector<TrayMenuItem>& items) override;
  QCoro::Task<> popUpContextMenu() override;
  QCoro::Task<> destroy() override;

 private:
  void notify(const TrayEvent& event);

  // The icon and its menu, Qt Widgets types kept out of this header.
  struct Parts;
  std::unique_ptr<Parts> _parts;
  std::vector<TrayListener*> _listeners;
};

}  // namespace orvanta
