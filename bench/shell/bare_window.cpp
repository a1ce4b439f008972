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
// Usage: bare_window [--resident [--key KEYSYM]] [--fetch]
//   --key: Ctrl+Alt and this key (a keysym number such as 0xffc8 for F11)
//   instead of Ctrl+Alt+Space, so that it can stay resident beside the
//   launcher, which holds that one.

#include <QAbstractNativeEventFilter>
#include <QApplication>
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

 protected:
  void paintEvent(QPaintEvent*) override {
    if (afterFirstFrame) QTimer::singleShot(0, std::exchange(afterFirstFrame, nullptr));
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF202022));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFF2A2A2E));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect().adjusted(8, 8, -8, -8), 14, 14);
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
  xcb_keysym_t hotkey = 0x0020;
  for (int i = 1; i < argc; ++i) {
    resident = resident || std::strcmp(argv[i], "--resident") == 0;
    fetch = fetch || std::strcmp(argv[i], "--fetch") == 0;
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      hotkey = static_cast<xcb_keysym_t>(std::strtoul(argv[++i], nullptr, 0));
    }
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Window window(fetch ? QStringLiteral("Bare fetching") : QStringLiteral("Bare"));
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
