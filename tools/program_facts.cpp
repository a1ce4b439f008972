// Prints what the desktop scenarios need to know about the program, as
// lines a shell sources: its desktop id, its window's size, the URLs it
// fetches its rates from, how soon it asks again after an incomplete
// fetch, and where the panel's rows and controls lie, read from the panel
// laid out offscreen. The scenarios check against these rather than keep
// copies of their own.
//
//   program_facts [output file]      (default: standard output)

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_id.h"
#include "app/orvanta_app.h"
#include "app/prefs.h"
#include "app/window_controller.h"
#include "data/repositories/remote_rates_repository.h"
#include "data/sources/http_client.h"
#include "platform/desktop/text_faces.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"
#include "platform/scheduling/virtual_scheduler.h"
#include "presentation/launcher_panel.h"
#include "presentation/providers/rates_freshness.h"
#include "presentation/providers/rates_provider.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/text_line.h"
#include "sample_rates.h"

namespace {

using namespace orvanta;

// Notes the URL of every request and sends none: each is handed on with an
// empty URL, which fails at once without touching the network.
class RecordingAccessManager final : public QNetworkAccessManager {
 public:
  explicit RecordingAccessManager(std::vector<QUrl>& urls) : _urls(urls) {}

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    _urls.push_back(request.url());
    return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), data);
  }

 private:
  std::vector<QUrl>& _urls;
};

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The URLs one fetch of the rates asks, in order, through the repository
// the program itself builds on its configured hosts.
std::vector<QUrl> sourceUrls() {
  std::vector<QUrl> urls;
  auto client =
      std::make_shared<AppHttpClient>(std::make_unique<RecordingAccessManager>(urls), std::chrono::seconds(5));
  RemoteRatesRepository repository(client);
  bool ended = false;
  auto fetch = [&]() -> QCoro::Task<> {
    try {
      (void)co_await repository.fetchLatest();
    } catch (...) {
      // Every request fails here; only the URLs matter.
    }
    ended = true;
  };
  auto task = fetch();
  QElapsedTimer clock;
  clock.start();
  while (!ended && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  client->close();
  if (!ended) return {};
  return urls;
}

// Where the panel's parts lie in the window, in logical pixels from its
// top-left corner, with or without the hotkey hint above them.
struct PanelLayout {
  std::vector<std::string> rowCodes;
  std::vector<int> rowY;  // each row's middle
  int amountX = 0;        // the middle of a row's amount
  int copyX = 0;          // the middle of a row's copy control
  int hintCloseX = 0, hintCloseY = 0;
  int hintTop = 0, hintBottom = 0;
};

PanelLayout layOut(bool hint) {
  VirtualScheduler scheduler;
  sample::NullClipboard clipboard;
  auto store = std::make_shared<MemoryPreferenceStore>();
  if (!hint) (void)store->writeBool("seen_hotkey_hint", true);
  ProviderContainer container(
      scheduler,
      {sharedPreferencesProvider.fixedTo(store),
       ratesFetchedBy([]() -> QCoro::Task<RatesSnapshot> { co_return sample::dayRates(); })});
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  const QSizeF size = WindowController::windowSize;
  window.setFixedSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
  window.show();
  LauncherPanel& panel = OrvantaApp().mount(window, container, scheduler, clipboard, [] {});
  settle(300);  // past the fade-in

  auto middle = [&window](QWidget& part) { return part.mapTo(&window, part.rect().center()); };
  PanelLayout layout;
  LauncherPanelState& state = panel.state();
  for (ConversionRow* row : state.rows()) {
    layout.rowCodes.push_back(row->code().toStdString());
    layout.rowY.push_back(middle(*row).y());
  }
  if (!state.rows().empty()) {
    ConversionRow& first = *state.rows().front();
    layout.amountX = middle(first.value()).x();
    layout.copyX = middle(first.copyButton()).x();
  }
  if (state.showsHotkeyHint()) {
    const QPoint close = middle(state.bannerClose());
    layout.hintCloseX = close.x();
    layout.hintCloseY = close.y();
    QWidget& banner = state.banner();
    layout.hintTop = banner.mapTo(&window, QPoint(0, 0)).y();
    layout.hintBottom = layout.hintTop + banner.height();
  }
  return layout;
}

std::string words(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
  return "(" + out + ")";
}

std::string numbers(const std::vector<int>& items) {
  std::vector<std::string> texts;
  for (int item : items) texts.push_back(std::to_string(item));
  return words(texts);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Set in the faces the program uses, so the rows fall where they do there.
  loadTextFaces(QCoreApplication::applicationDirPath());

  std::string facts = "# What the program says of itself; written by tools/program_facts.cpp.\n";
  const auto add = [&facts](const std::string& name, const std::string& value) {
    facts += name + "=" + value + "\n";
  };
  add("ORVANTA_APP_ID", std::string(appId));
  add("ORVANTA_WINDOW_WIDTH", std::to_string(static_cast<int>(WindowController::windowSize.width())));
  add("ORVANTA_WINDOW_HEIGHT", std::to_string(static_cast<int>(WindowController::windowSize.height())));

  // In a fixed order: the requests go out together, and start in any.
  std::vector<QUrl> asked = sourceUrls();
  std::sort(asked.begin(), asked.end(), [](const QUrl& a, const QUrl& b) { return a.toString() < b.toString(); });
  std::vector<std::string> urls, hosts, paths;
  for (const QUrl& url : asked) {
    urls.push_back(url.toString().toStdString());
    paths.push_back(url.path().toStdString());
    const std::string host = url.host().toStdString();
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  if (urls.empty()) {
    std::fprintf(stderr, "program_facts: the rates repository asked no URL\n");
    return 1;
  }
  add("ORVANTA_SOURCE_URLS", words(urls));
  add("ORVANTA_SOURCE_HOSTS", words(hosts));
  add("ORVANTA_SOURCE_PATHS", words(paths));
  add("ORVANTA_RETRY_INCOMPLETE_AFTER_S", std::to_string(retryIncompleteAfter.count()));

  const PanelLayout withHint = layOut(true);
  const PanelLayout plain = layOut(false);
  if (plain.rowY.empty() || withHint.rowY.size() != plain.rowY.size() || withHint.hintBottom == 0) {
    std::fprintf(stderr, "program_facts: the panel laid out no rows or no hint\n");
    return 1;
  }
  add("PANEL_ROW_CODES", words(plain.rowCodes));
  add("PANEL_ROW_Y", numbers(plain.rowY));
  add("PANEL_ROW_Y_WITH_HINT", numbers(withHint.rowY));
  add("PANEL_AMOUNT_X", std::to_string(plain.amountX));
  add("PANEL_COPY_X", std::to_string(plain.copyX));
  add("PANEL_HINT_CLOSE", numbers({withHint.hintCloseX, withHint.hintCloseY}));
  add("PANEL_HINT_TOP", std::to_string(withHint.hintTop));
  add("PANEL_HINT_BOTTOM", std::to_string(withHint.hintBottom));

  if (argc < 2) {
    std::fputs(facts.c_str(), stdout);
    return 0;
  }
  QSaveFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly) || out.write(facts.data(), static_cast<qint64>(facts.size())) < 0 ||
      !out.commit()) {
    std::fprintf(stderr, "program_facts: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
