// Draws the launcher panel offscreen with fixture data, one PNG per state
// at device pixel ratios 1 and 2.
//
//   render_panel [output directory]      (default: docs/screenshots)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <QCoro/QCoroSignal>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "domain/failures.h"
#include "platform/desktop/clipboard.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/result_row.h"
#include "sample_rates.h"

namespace {

using namespace orvanta;

enum class Rates { loading, snapshot, failed };

// Completes never: the rates stay loading.
class NeverOpens final : public QObject {
 public:
  void fire() { setObjectName("open"); }
};

Override ratesOverride(Rates rates, NeverOpens& gate) {
  switch (rates) {
    case Rates::snapshot:
      return ratesProvider.replacedBy(
          [](FactoryHandle&) -> QCoro::Task<RatesSnapshot> { co_return sample::dayRates(); });
    case Rates::failed:
      return ratesProvider.replacedBy([](FactoryHandle&) -> QCoro::Task<RatesSnapshot> {
        throw ProgramDefect("fixture: rates failed");
        co_return RatesSnapshot{};
      });
    case Rates::loading:
      break;
  }
  return ratesProvider.replacedBy([&gate](FactoryHandle&) -> QCoro::Task<RatesSnapshot> {
    co_await qCoro(&gate, &QObject::objectNameChanged);
    co_return sample::dayRates();
  });
}

struct Scene {
  const char* name;
  Rates rates;
  std::string base;
  bool banner;
  QString expression;
  std::function<void(LauncherPanelState&)> after;
};

void typeInto(QWidget& input, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&input, &press);
  }
}

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool render(const Scene& scene, const QDir& out) {
  VirtualScheduler scheduler;
  sample::NullClipboard clipboard;
  NeverOpens gate;
  auto store = std::make_shared<MemoryPreferenceStore>();
  if (!scene.banner) (void)store->writeBool("seen_hotkey_hint", true);
  if (scene.base != "USDT") (void)store->writeString("base_code", scene.base);
  ProviderContainer container(scheduler, {sharedPreferencesProvider.fixedTo(store), ratesOverride(scene.rates, gate)});
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  window.setFixedSize(440, 540);
  window.show();
  LauncherPanel& panel = OrvantaApp().mount(window, container, scheduler, clipboard, [] {});
  window.activateWindow();
  settle(50);
  typeInto(panel.state().input(), scene.expression);
  if (scene.after) scene.after(panel.state());
  settle(300);  // past the fade-in

  bool ok = true;
  const QString base = out.filePath(QString::fromLatin1(scene.name));
  ok &= window.grab().save(base + "@1x.png");
  QImage twice(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
  twice.setDevicePixelRatio(2);
  twice.fill(Qt::transparent);
  window.render(&twice);
  ok &= twice.save(base + "@2x.png");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(base));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots"));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
    return 1;
  }

  const auto copyRow = [](const char* code) {
    return [code](LauncherPanelState& state) {
      for (auto* row : state.rows()) {
        if (row->code() == QLatin1String(code)) row->copyButton().click();
      }
    };
  };

  const Scene scenes[] = {
      {"rates-usdt-banner", Rates::snapshot, "USDT", true, {}, {}},
      {"rates-usdt", Rates::snapshot, "USDT", false, {}, {}},
      {"equivalents-usdt", Rates::snapshot, "USDT", false, QStringLiteral("100 × 3 + 980"), {}},
      {"equivalents-usdt-banner", Rates::snapshot, "USDT", true, QStringLiteral("100 × 3 + 980"), {}},
      {"loading", Rates::loading, "USDT", true, {}, {}},
      {"loading-equivalents", Rates::loading, "USDT", false, QStringLiteral("100 × 3 + 980"), {}},
      {"failed", Rates::failed, "USDT", false, {}, {}},
      {"base-bs", Rates::snapshot, "BS", false, QStringLiteral("25000"), {}},
      {"rates-base-bs", Rates::snapshot, "BS", false, {}, {}},
      {"copied-row", Rates::snapshot, "USDT", false, QStringLiteral("100 × 3 + 980"), copyRow("BCV")},
      {"copied-result", Rates::snapshot, "USDT", false, QStringLiteral("1280"),
       [](LauncherPanelState& state) { state.resultRow().copyButton().click(); }},
      {"long-result", Rates::snapshot, "USDT", false, QStringLiteral("987654321 × 123456789"), {}},
  };
  bool ok = true;
  for (const auto& scene : scenes) ok &= render(scene, out);
  return ok ? 0 : 1;
}
