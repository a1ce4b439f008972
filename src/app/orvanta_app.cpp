#include "app/orvanta_app.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include "presentation/launcher_panel.h"
#include "presentation/theme/panel_style.h"
#include "presentation/theme/qt_theme.h"

namespace orvanta {

namespace {

constexpr Argb kPageBackground = 0xFF202022;

}  // namespace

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
  palette.setColor(QPalette::Window, qColor(kPageBackground));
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
