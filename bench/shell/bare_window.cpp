// The yardstick for the desktop shell's figures: the least a Qt 6 Widgets
// program does to put a 440 × 540 frameless window up, centred in the work
// area, either at once (cold start) or on Ctrl+Alt+Space from a resident
// process (summon).
//
// With --fetch it is also the least a program does that gets the launcher's
// four rate documents over HTTPS: one QNetworkAccessManager, four GETs to
// the same URLs, every body read. QtNetwork, the TLS back-end, libssl and
// the trust store cost their memory and start-up time whatever a program
// does with them, so this is the floor for a program that fetches. Like the
// launcher it asks only once its first frame is out (at start when
// resident, where no frame comes until the first summon).
//
// With --texts FACES it also draws the texts a settled launcher shows, each
// in its size and weight, in the faces of the collection FACES (the
// launcher's own, share/orvanta/fonts/orvanta-text.otc), read as the
// launcher reads them: the floor for a Qt program that draws those texts.
//
// Usage: bare_window [--resident [--key KEYSYM]] [--fetch] [--texts FACES]
//   --key: Ctrl+Alt and this key (a keysym number such as 0xffc8 for F11)
//   instead of Ctrl+Alt+Space, so that it can stay resident beside the
//   launcher, which holds that one.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

// The four rate documents the launcher reads; in the benchmark's sandbox
// both hosts resolve to the loopback fixture server.
constexpr const char* rateUrls[] = {
    "https://ve.dolarapi.com/v1/cotizaciones",
    "https://ve.dolarapi.com/v1/dolares/paralelo",
    "https://criptoya.com/api/binancep2p/USDT/VES/1",
    "https://criptoya.com/api/binancep2p/ETH/VES/1",
};

// Kept for the whole run, as a program that refreshes its rates keeps its
// connections.
void fetchRates(std::unique_ptr<QNetworkAccessManager>& manager) {
  manager = std::make_unique<QNetworkAccessManager>();
  for (const char* url : rateUrls) {
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(QString::fromLatin1(url))));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
      const QByteArray body = reply->readAll();
      (void)body;
      reply->deleteLater();
    });
  }
}

// The launcher's texts at rest: size in pixels, weight, text, one a line.
struct Text {
  double size;
  int weight;
  const char* text;
};
constexpr Text panelTexts[] = {
    {11, 700, "Ctrl + Alt + Espacio"}, {11.5, 400, "así lo abres o lo ocultas cuando quieras"},
    {21, 400, "100 × 3 + 980"},         {10, 600, "ESC"},
    {26, 200, "="},                     {34, 300, "1.280,00"},
    {14, 600, "USDT"},                  {10.5, 600, "EQUIVALE A"},
    {12, 700, "Bs"},                    {13, 600, "Bolívares"},
    {10.5, 400, "Bolívares"},           {16, 500, "50.073,60"},
    {13, 600, "BCV Dolar"},             {10.5, 400, "Tasa oficial"},
    {16, 500, "1.371,86"},              {13, 600, "Dolar Monitor"},
    {10.5, 400, "Paralelo"},            {16, 500, "1.213,92"},
    {13, 600, "BCV Euro"},              {10.5, 400, "Tasa oficial"},
    {16, 500, "1.280,65"},              {13, 600, "Ethereum"},
    {10.5, 400, "Binance P2P"},         {16, 500, "0,4190"},
    {10.5, 600, "Tab"},                 {10.5, 400, "moneda base · copiar · cerrar"},
};

class Window final : public QWidget {
 public:
  explicit Window(const QString& title) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setWindowTitle(title);
    setFixedSize(440, 540);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    move(work.x() + work.width() / 2 - 220, work.y() + work.height() / 2 - 270);
  }

  // Runs once, from the event loop, after the first paint.
  std::function<void()> afterFirstFrame;
  bool drawsTexts = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (afterFirstFrame) QTimer::singleShot(0, std::exchange(afterFirstFrame, nullptr));
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF202022));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFF2A2A2E));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect().adjusted(8, 8, -8, -8), 14, 14);
    if (!drawsTexts) return;
    p.setPen(QColor(0xFFF2F2F3));
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI Variable"), QStringLiteral("Segoe UI"), QStringLiteral("Orvanta Text"),
                      QStringLiteral("Inter"), QStringLiteral("Roboto")});
    int y = 30;
    for (const Text& text : panelTexts) {
      font.setPixelSize(static_cast<int>(text.size + 0.5));
      font.setWeight(static_cast<QFont::Weight>(text.weight));
      p.setFont(font);
      p.drawText(24, y, QString::fromUtf8(text.text));
      y += 19;
    }
  }
};

class Toggle final : public QAbstractNativeEventFilter {
 public:
  Toggle(Window& window, xcb_keycode_t key) : _window(window), _key(key) {}
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    if (reinterpret_cast<xcb_key_press_event_t*>(event)->detail != _key) return false;
    if (_window.isVisible()) {
      _window.hide();
    } else {
      _window.show();
      _window.raise();
      _window.activateWindow();
    }
    return false;
  }

 private:
  Window& _window;
  xcb_keycode_t _key;
};

}  // namespace

int main(int argc, char** argv) {
  bool resident = false, fetch = false;
  const char* faces = nullptr;
  xcb_keysym_t hotkey = 0x0020;
  for (int i = 1; i < argc; ++i) {
    resident = resident || std::strcmp(argv[i], "--resident") == 0;
    fetch = fetch || std::strcmp(argv[i], "--fetch") == 0;
    if (std::strcmp(argv[i], "--texts") == 0 && i + 1 < argc) faces = argv[++i];
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      hotkey = static_cast<xcb_keysym_t>(std::strtoul(argv[++i], nullptr, 0));
    }
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Window window(faces ? QStringLiteral("Bare texts") : fetch ? QStringLiteral("Bare fetching") : QStringLiteral("Bare"));
  if (faces) {
    QFile file(QString::fromLocal8Bit(faces));
    if (!file.open(QIODevice::ReadOnly) || QFontDatabase::addApplicationFontFromData(file.readAll()) < 0) return 2;
    window.drawsTexts = true;
  }
  std::unique_ptr<QNetworkAccessManager> manager;
  if (!resident) {
    if (fetch) window.afterFirstFrame = [&manager] { fetchRates(manager); };
    window.show();
    return QApplication::exec();
  }
  if (fetch) QTimer::singleShot(0, [&manager] { fetchRates(manager); });

  xcb_connection_t* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, hotkey);
  const xcb_keycode_t key = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);
  for (int lock : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
    xcb_grab_key(c, 1, root, static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | lock), key,
                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  xcb_flush(c);
  window.winId();  // the native window exists before the first summon, as the launcher's does
  Toggle toggle(window, key);
  app.installNativeEventFilter(&toggle);
  return QApplication::exec();
}
