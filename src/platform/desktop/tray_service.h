#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>
#include <vector>

namespace orvanta {

struct TrayMenuItem {
  enum class Kind { normal, separator };

  int id = 0;
  QString key;  // empty for a separator
  Kind kind = Kind::normal;
  QString label;
  bool enabled = true;
};

struct TrayEvent {
  enum class Kind { mouseDown, mouseUp, rightMouseDown, rightMouseUp, menuItemClick };

  Kind kind;
  int menuItemId = 0;  // only for menuItemClick
};

class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void onTrayEvent(const TrayEvent& event) = 0;
};

class TrayFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One icon in the system tray with its context menu.
class TrayService {
 public:
  virtual ~TrayService() = default;

  virtual void addListener(TrayListener& listener) = 0;
  virtual void removeListener(TrayListener& listener) = 0;

  virtual QCoro::Task<> setIcon(const QString& absolutePath) = 0;
  virtual QCoro::Task<> setToolTip(const QString& text) = 0;
  virtual QCoro::Task<> setContextMenu(const std::vector<TrayMenuItem>& items) = 0;
  // Opens the menu at the icon without raising any window of the program.
  virtual QCoro::Task<> popUpContextMenu() = 0;
  virtual QCoro::Task<> destroy() = 0;
};

}  // namespace orvanta
