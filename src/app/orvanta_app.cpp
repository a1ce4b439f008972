#include "app/orvanta_app.h"

#include <QApplication>
#include <QLocale>
#include <QPixmapCache>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include "presentation/launcher_panel.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta {

void OrvantaApp::settleProcess() {
  // Qt's painter splits large fills across the global pool's threads, so
  // every show of the window uses them. Left to expire they would each
  // wake once, 30 s after the last paint, while the window is hidden;
  // kept, they sleep until the next paint.
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
  // Qt's shared pixmap cache arms a timer whenever something goes into it
  // (the tray icon's scaled pixmap, a style's drawing) and wakes 30 s
  // later, hidden or not, to trim it. Nothing here repaints often enough
  // from it to be worth that: the panel keeps its own pixels.
  QPixmapCache::setCacheLimit(0);
}

LauncherPanel& OrvantaApp::mount(QWidget& window, ProviderContainer& container, Scheduler& scheduler,
                                 Clipboard& clipboard, std::function<void()> onClose) const {
  const AppTheme theme = AppTheme::dark();
  applyTheme(theme);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
  window.setWindowTitle(QStringLiteral("Orvanta"));
  // The program's own texts are fixed Spanish strings; everything the
  // toolkit says itself stays in US English.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  // Whatever the window held before gives way to the one page.
  delete window.layout();
  auto* page = new QWidget(&window);
  // The window was made before the theme, and Qt passes a new application
  // font on to existing widgets only once the event loop runs: without this
  // the panel's parts would start out in the system font, which is then
  // looked up and loaded for nothing.
  page->setFont(QApplication::font());
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, qColor(theme.pageBackground));
  page->setPalette(palette);

  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(page);

  auto* body = new QVBoxLayout(page);
  body->setContentsMargins(0, 0, 0, 0);
  const PanelStyle style = PanelStyle::make(theme);
  auto* panel = new LauncherPanel(style, container, scheduler, clipboard, std::move(onClose), page);
  body->addWidget(panel);

  if (window.isVisible()) page->show();
  return *panel;
}

}  // namespace orvanta
