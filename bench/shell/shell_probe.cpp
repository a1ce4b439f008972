// Times the desktop shell from outside, as an X client of its own.
//
//   shell_probe summon WINDOW ROUNDS [KEYSYM]
//       Per round, with WINDOW hidden: presses Ctrl+Alt+Space (or Ctrl+Alt
//       and KEYSYM) through XTEST and prints "summon MAPPED_MS PIXELS_MS":
//       until WINDOW's MapNotify, and until the pixel at a point of its
//       header first changes. Hides it again with the same key after each
//       round.
//   shell_probe command WINDOW ROUNDS -- COMMAND [ARGS...]
//       Per round, with WINDOW hidden: starts COMMAND as a desktop shortcut
//       does, which hands a toggle over to the program showing WINDOW, and
//       prints "command MAPPED_MS PIXELS_MS SHOWING_MS HIDING_MS": from the
//       spawn until WINDOW's MapNotify and until the same pixel as for a
//       summon first changes, and the started process's wall time (spawn
//       to its end) for that start and for the one that hides WINDOW
//       again after it.
//   shell_probe cold ROUNDS -- COMMAND [ARGS...]
//       Per round: starts COMMAND and prints "cold MAPPED_MS PIXELS_MS
//       PEAK_RSS_KB": until a new 440 × 540 client is viewable, until the
//       same point changes, and the process's VmHWM 1.5 s
//       later. Ends the process with SIGTERM.
//   shell_probe rates ROUNDS CUTOFF_MS -- COMMAND [ARGS...]
//       Per round: starts COMMAND and prints "rates FRAME_MS TEXT_MS
//       RATES_MS": until the same point as for a cold start changes (the
//       first frame), until the row titles' ink shows, and until ink shows
//       where the rows' amounts are drawn (-1 when it has not within
//       CUTOFF_MS). The card fades in from its first frame, so text shows
//       some frames after it; a rate drawn in the same frame as the titles
//       shows at the same moment. Ends the process with SIGTERM.
//   shell_probe idle PID SECONDS
//       Prints "idle CPU_TICKS WAKEUPS ENDED_THREADS" of PID over SECONDS:
//       CPU time and context switches of all its threads.
//   shell_probe churn PID WINDOW KEYS CYCLES
//       With WINDOW shown and focused: types KEYS keystrokes into it
//       (digits, operators, parentheses, Backspace, Tab, clearing with
//       Ctrl+A Backspace), then hides and summons it CYCLES times, hiding
//       in turn with Ctrl+Alt+Space, with Escape and by copying a result
//       with Enter. Prints "rss keys|cycles COUNT VMRSS_KB RSSANON_KB" for
//       PID after the first 100 of each and at the end of each, once the
//       program has handled every key sent and had a second to settle,
//       then "missed" and, for a hide by the hotkey, by Escape and by
//       Enter, the summons after it that brought no window within 3 s and
//       those whose window got no keyboard focus within 3 s (each tried
//       again).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* c;
xcb_window_t root;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const char* message) {
  std::fprintf(stderr, "shell_probe: %s\n", message);
  std::exit(2);
}

std::uint32_t pixelAt(int x, int y) {
  auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), 1, 1, ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
  if (!reply) return 0;
  std::uint32_t value = 0;
  std::memcpy(&value, xcb_get_image_data(reply), std::min<int>(4, xcb_get_image_data_length(reply)));
  std::free(reply);
  return value & 0xffffff;
}

xcb_keycode_t keycodeOf(xcb_keysym_t sym) {
  static std::map<xcb_keysym_t, xcb_keycode_t> known;
  if (const auto found = known.find(sym); found != known.end()) return found->second;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
  if (!codes || codes[0] == XCB_NO_SYMBOL) die("missing key");
  const xcb_keycode_t code = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);
  known.emplace(sym, code);
  return code;
}

void fakeKey(std::uint8_t type, xcb_keycode_t key) {
  xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// Ctrl+Alt and the key (Space unless told otherwise: an anchor that runs
// beside the program grabs another).
void pressHotkey(xcb_keysym_t sym = 0x0020) {
  static const xcb_keycode_t ctrl = keycodeOf(0xffe3), alt = keycodeOf(0xffe9);
  const xcb_keycode_t last = keycodeOf(sym);
  for (auto [type, key] : {std::pair{XCB_KEY_PRESS, ctrl}, {XCB_KEY_PRESS, alt}, {XCB_KEY_PRESS, last},
                           {XCB_KEY_RELEASE, last}, {XCB_KEY_RELEASE, alt}, {XCB_KEY_RELEASE, ctrl}}) {
    fakeKey(static_cast<std::uint8_t>(type), key);
  }
  xcb_flush(c);
}

bool isViewable(xcb_window_t w) {
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return viewable;
}

// Where "first pixels" are watched, relative to the window: the card's
// header row, which both the launcher and the bare window fill at once.
constexpr int sampleX = 220, sampleY = 100;

// Root coordinates of the sample point.
std::pair<int, int> sampleOf(xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) die("no geometry");
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, w, root, sampleX, sampleY),
      nullptr);
  std::pair<int, int> centre{t->dst_x, t->dst_y};
  std::free(g);
  std::free(t);
  return centre;
}

void waitFor(const char* what, double timeoutMs, auto&& done) {
  const auto t0 = Clock::now();
  while (!done()) {
    if (msSince(t0) > timeoutMs) {
      std::fprintf(stderr, "shell_probe: timed out waiting for %s\n", what);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int summon(xcb_window_t window, int rounds, xcb_keysym_t key) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  for (int round = 0; round < rounds; ++round) {
    if (isViewable(window)) {
      pressHotkey(key);
      waitFor("the window to hide", 5000, [&] { return !isViewable(window); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    const auto [cx, cy] = sampleOf(window);
    const std::uint32_t hidden = pixelAt(cx, cy);

    const auto t0 = Clock::now();
    pressHotkey(key);
    double mapped = -1;
    waitFor("MapNotify", 5000, [&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(e)->window == window && mapped < 0) {
          mapped = msSince(t0);
        }
        std::free(e);
      }
      return mapped >= 0;
    });
    waitFor("the first pixels", 5000, [&] { return pixelAt(cx, cy) != hidden; });
    const double pixels = msSince(t0);
    std::printf("summon %.2f %.2f\n", mapped, pixels);
    std::fflush(stdout);
    // Hidden again, so that the next window summoned in its place starts
    // from the same empty screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pressHotkey(key);
    waitFor("the window to hide", 5000, [&] { return !isViewable(window); });
  }
  return 0;
}

// A started process's wall time: from its spawn until it has ended, as
// one poll of a wait loop sees it; -1 while it runs.
class Started {
 public:
  explicit Started(char** command) : _t0(Clock::now()) {
    if (posix_spawn(&_pid, command[0], nullptr, nullptr, command, environ) != 0) die("cannot start the command");
  }
  bool ended() {
    if (_wall < 0) {
      int status = 0;
      if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _wall = msSince(_t0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the command failed");
      }
    }
    return _wall >= 0;
  }
  double wall() const { return _wall; }
  Clock::time_point start() const { return _t0; }

 private:
  Clock::time_point _t0;
  pid_t _pid = 0;
  double _wall = -1;
};

int command(xcb_window_t window, int rounds, char** commandLine) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
  for (int round = 0; round < rounds; ++round) {
    if (isViewable(window)) {
      pressHotkey();
      waitFor("the window to hide", 5000, [&] { return !isViewable(window); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    const auto [cx, cy] = sampleOf(window);
    const std::uint32_t hidden = pixelAt(cx, cy);

    Started showing(commandLine);
    double mapped = -1, pixels = -1;
    waitFor("the window shown by the command", 5000, [&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(e)->window == window && mapped < 0) {
          mapped = msSince(showing.start());
        }
        std::free(e);
      }
      if (mapped >= 0 && pixels < 0 && pixelAt(cx, cy) != hidden) pixels = msSince(showing.start());
      return showing.ended() && mapped >= 0 && pixels >= 0;
    });
    // Hidden again the same way, so that the next round starts from the
    // same empty screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Started hiding(commandLine);
    waitFor("the window hidden by the command", 5000, [&] { return hiding.ended() && !isViewable(window); });
    std::printf("command %.2f %.2f %.2f %.2f\n", mapped, pixels, showing.wall(), hiding.wall());
    std::fflush(stdout);
  }
  return 0;
}

std::set<xcb_window_t> clients() {
  static const xcb_atom_t list = [] {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 16, "_NET_CLIENT_LIST"), nullptr);
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }();
  std::set<xcb_window_t> result;
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr);
  if (r) {
    auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(r));
    result.insert(ids, ids + xcb_get_property_value_length(r) / 4);
    std::free(r);
  }
  return result;
}

bool is440x540(xcb_window_t w) {
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  const bool match = g && g->width == 440 && g->height == 540;
  std::free(g);
  return match;
}

long peakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Ends a program the probe started.
void endRound(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Waits until the window has left the screen, and a moment more, so that
// the next round starts from the same empty screen.
void settle(int x, int y, std::uint32_t empty) {
  waitFor("the screen to clear", 5000, [&] { return pixelAt(x, y) == empty; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Where a newly started 440 × 540 window's top-left corner lands: centred
// across the screen, at y 250 (on 1920 × 1080: (740, 250)).
std::pair<int, int> startedWindowOrigin() {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return {screen->width_in_pixels / 2 - 220, 250};
}

int cold(int rounds, char** command) {
  const auto [left, top] = startedWindowOrigin();
  const int cx = left + sampleX, cy = top + sampleY;
  for (int round = 0; round < rounds; ++round) {
    const std::set<xcb_window_t> before = clients();
    const std::uint32_t empty = pixelAt(cx, cy);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, command[0], nullptr, nullptr, command, environ) != 0) die("cannot start the command");
    double mapped = -1, pixels = -1;
    waitFor("the window", 15000, [&] {
      if (mapped < 0) {
        for (xcb_window_t w : clients()) {
          if (!before.contains(w) && is440x540(w) && isViewable(w)) mapped = msSince(t0);
        }
      }
      if (pixels < 0 && pixelAt(cx, cy) != empty) pixels = msSince(t0);
      return mapped >= 0 && pixels >= 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long rss = peakRssKb(pid);
    endRound(pid);
    std::printf("cold %.2f %.2f %ld\n", mapped, pixels, rss);
    std::fflush(stdout);
    settle(cx, cy, empty);
  }
  return 0;
}

// Ink: a light pixel, as text is drawn, against the dark card, its dark
// controls and the emphasised row's warm tint (whose blue stays low).
bool hasInk(int x, int y, int width, int height) {
  auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
  if (!reply) return false;
  const std::uint8_t* data = xcb_get_image_data(reply);
  const int length = xcb_get_image_data_length(reply);
  bool ink = false;
  for (int i = 0; i + 3 < length && !ink; i += 4) {
    ink = std::min({data[i], data[i + 1], data[i + 2]}) >= 0x70;
  }
  std::free(reply);
  return ink;
}

// Strips of the window where the rows draw their titles (from x 64) and
// their amounts (right-aligned, ending at x 384): neither the loading
// marks, nor the dash of a failed row, nor a subtitle reaches x 290-360.
// Rows are 54 px apart, 40 px lower with the hint banner; y 250-420 holds
// three rate rows either way and never the bolívar row, whose "1,00 Bs"
// needs no rate.
constexpr int stripTop = 250, stripHeight = 170;
constexpr int titlesX = 64, amountsX = 290, stripWidth = 70;

int rates(int rounds, double cutoffMs, char** command) {
  const auto [left, top] = startedWindowOrigin();
  const int cx = left + sampleX, cy = top + sampleY;
  for (int round = 0; round < rounds; ++round) {
    const std::uint32_t empty = pixelAt(cx, cy);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, command[0], nullptr, nullptr, command, environ) != 0) die("cannot start the command");
    double frame = -1, text = -1, shown = -1;
    const auto settled = [&] { return frame >= 0 && text >= 0 && (shown >= 0 || msSince(t0) > cutoffMs); };
    waitFor("the window's text", 15000, [&] {
      const double now = msSince(t0);
      if (frame < 0 && pixelAt(cx, cy) != empty) frame = now;
      if (text < 0 && hasInk(left + titlesX, top + stripTop, stripWidth, stripHeight)) text = now;
      if (shown < 0 && hasInk(left + amountsX, top + stripTop, stripWidth, stripHeight)) shown = now;
      return settled();
    });
    endRound(pid);
    std::printf("rates %.2f %.2f %.2f\n", frame, text, shown);
    std::fflush(stdout);
    settle(cx, cy, empty);
  }
  return 0;
}

// utime + stime and context switches, per thread id.
std::map<std::string, std::pair<long, long>> usage(pid_t pid) {
  std::map<std::string, std::pair<long, long>> threads;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(base.c_str());
  if (!dir) die("no such process");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    long ticks = 0, switches = 0;
    std::ifstream stat(base + "/" + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty()) continue;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stol(field);
    }
    std::ifstream status(base + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        switches += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
      }
    }
    threads[entry->d_name] = {ticks, switches};
  }
  closedir(dir);
  return threads;
}

// Threads that ended during the interval count as one wake-up each; new
// ones count from zero.
int idle(pid_t pid, int seconds) {
  const auto before = usage(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = usage(pid);
  long ticks = 0, switches = 0, ended = 0;
  for (const auto& [tid, now] : after) {
    const auto then = before.find(tid);
    const std::pair<long, long> start = then == before.end() ? std::pair<long, long>{0, 0} : then->second;
    ticks += now.first - start.first;
    switches += now.second - start.second;
  }
  for (const auto& [tid, then] : before) ended += after.contains(tid) ? 0 : 1;
  std::printf("idle %ld %ld %ld\n", ticks, switches + ended, ended);
  return 0;
}

// --- churn -----------------------------------------------------------------

xcb_atom_t atomOf(const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!r) die("cannot intern an atom");
  const xcb_atom_t a = r->atom;
  std::free(r);
  return a;
}

// One keystroke: a key, with Shift or Ctrl held when asked.
struct Stroke {
  xcb_keysym_t sym;
  bool shift = false;
  bool ctrl = false;
};

void press(const Stroke& stroke) {
  static const xcb_keycode_t shiftKey = keycodeOf(0xffe1), ctrlKey = keycodeOf(0xffe3);
  const xcb_keycode_t key = keycodeOf(stroke.sym);
  if (stroke.shift) fakeKey(XCB_KEY_PRESS, shiftKey);
  if (stroke.ctrl) fakeKey(XCB_KEY_PRESS, ctrlKey);
  fakeKey(XCB_KEY_PRESS, key);
  fakeKey(XCB_KEY_RELEASE, key);
  if (stroke.ctrl) fakeKey(XCB_KEY_RELEASE, ctrlKey);
  if (stroke.shift) fakeKey(XCB_KEY_RELEASE, shiftKey);
  xcb_flush(c);
}

// A round trip through the program's event loop: Qt answers _NET_WM_PING
// from the thread that handles its X events, in order, so the answer means
// every key sent before it has been handled.
class Ping {
 public:
  explicit Ping(xcb_window_t window)
      : _window(window), _protocols(atomOf("WM_PROTOCOLS")), _ping(atomOf("_NET_WM_PING")) {
    // Qt sends the answer to the root window for StructureNotify listeners.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
  }

  void roundTrip() {
    const std::uint32_t serial = ++_serial;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = _window;
    event.type = _protocols;
    event.data.data32[0] = _ping;
    event.data.data32[1] = serial;
    event.data.data32[2] = _window;
    xcb_send_event(c, 0, _window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    bool answered = false;
    waitFor("the program to answer a ping", 10000, [&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          auto* reply = reinterpret_cast<xcb_client_message_event_t*>(e);
          answered = answered || (reply->type == _protocols && reply->data.data32[0] == _ping &&
                                  reply->data.data32[1] == serial && reply->data.data32[2] == _window);
        }
        std::free(e);
      }
      return answered;
    });
  }

 private:
  xcb_window_t _window;
  xcb_atom_t _protocols, _ping;
  std::uint32_t _serial = 0;
};

bool hasFocus(xcb_window_t window) {
  xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const bool focused = r && r->focus == window;
  std::free(r);
  return focused;
}

std::pair<long, long> rssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) die("the program has gone");
  std::string line;
  long rss = -1, anon = -1;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("RssAnon:", 0) == 0) anon = std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return {rss, anon};
}

void reportRss(pid_t pid, Ping& ping, const char* what, int count) {
  ping.roundTrip();
  // Time for the last paint, the caret and any timer a key started.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ping.roundTrip();
  const auto [rss, anon] = rssKb(pid);
  std::printf("rss %s %d %ld %ld\n", what, count, rss, anon);
  std::fflush(stdout);
}

// What a person types into the calculator, round and round: expressions
// built key by key, mistakes taken back, a base change, and the line
// cleared.
std::vector<Stroke> typingScript() {
  const Stroke plus{0xffab}, minus{0xffad}, times{0xffaa}, over{0xffaf}, comma{0x2c}, backspace{0xff08},
      tab{0xff09}, open{0x28, true}, close{0x29, true}, selectAll{0x61, false, true};
  auto digit = [](char d) { return Stroke{static_cast<xcb_keysym_t>(d)}; };
  std::vector<Stroke> strokes;
  auto type = [&](const char* digits) {
    for (const char* d = digits; *d; ++d) strokes.push_back(digit(*d));
  };
  type("1250");
  strokes.push_back(comma);
  type("75");
  strokes.push_back(times);
  strokes.push_back(open);
  type("3");
  strokes.push_back(plus);
  type("40");
  strokes.push_back(close);
  strokes.push_back(backspace);
  strokes.push_back(backspace);
  type("8");
  strokes.push_back(close);
  strokes.push_back(minus);
  type("999");
  strokes.push_back(over);
  type("7");
  strokes.push_back(tab);
  for (int i = 0; i < 5; ++i) strokes.push_back(backspace);
  type("36");
  strokes.push_back(selectAll);
  strokes.push_back(backspace);
  return strokes;
}

// Summons that went wrong and were tried again.
struct Misses {
  int noWindow = 0;  // the press brought no window within 3 s
  int noFocus = 0;   // the window came but not the keyboard focus within 3 s
};

bool within(double ms, auto&& done) {
  const auto t0 = Clock::now();
  while (!done()) {
    if (msSince(t0) > ms) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Brings the hidden window up with the hotkey, with the keyboard focus, as
// the keys that follow need. A press that brings nothing is made again; a
// window that comes without the focus is hidden and summoned again. Each
// is counted: the figure is memory, but a lost summon is worth knowing of.
void summonFocused(xcb_window_t window, int cycle, Misses& misses) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    pressHotkey();
    if (!within(3000, [&] { return isViewable(window); })) {
      ++misses.noWindow;
      continue;
    }
    if (within(3000, [&] { return hasFocus(window); })) return;
    ++misses.noFocus;
    pressHotkey();
    waitFor("the window to hide", 10000, [&] { return !isViewable(window); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "shell_probe: cycle %d: five summons, none shown with the focus\n", cycle + 1);
  std::exit(1);
}

int churn(pid_t pid, xcb_window_t window, int keys, int cycles) {
  Ping ping(window);
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  waitFor("the window shown and focused", 10000, [&] { return isViewable(window) && hasFocus(window); });

  const std::vector<Stroke> script = typingScript();
  for (int i = 0; i < keys; ++i) {
    press(script[static_cast<std::size_t>(i) % script.size()]);
    // One key handled before the next is sent, and a moment for its frame,
    // as typing at a person's pace paints each key.
    ping.roundTrip();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (i + 1 == std::min(100, keys)) reportRss(pid, ping, "keys", i + 1);
  }
  reportRss(pid, ping, "keys", keys);

  const Stroke escape{0xff1b}, enter{0xff0d}, seven{0x37}, backspace{0xff08}, selectAll{0x61, false, true};
  // Summons that went wrong, by how the window had been hidden before
  // them: the hotkey, Escape, Enter.
  Misses hidden[3];
  for (int i = 0; i < cycles; ++i) {
    switch (i % 3) {
      case 0:
        pressHotkey();
        break;
      case 1:
        press(escape);
        break;
      default:
        // Enter copies the result and hides; the line holds one for sure.
        for (const Stroke& stroke : {selectAll, backspace, seven, enter}) press(stroke);
        break;
    }
    waitFor("the window to hide", 10000, [&] { return !isViewable(window); });
    ping.roundTrip();
    // A hotkey press in the same millisecond as the last release would be
    // taken for the key's auto-repeat.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    summonFocused(window, i, hidden[i % 3]);
    ping.roundTrip();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (i + 1 == std::min(100, cycles)) reportRss(pid, ping, "cycles", i + 1);
  }
  reportRss(pid, ping, "cycles", cycles);
  std::printf("missed %d %d %d %d %d %d\n", hidden[0].noWindow, hidden[0].noFocus, hidden[1].noWindow,
              hidden[1].noFocus, hidden[2].noWindow, hidden[2].noFocus);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    die("usage: shell_probe summon WINDOW ROUNDS [KEYSYM] | command WINDOW ROUNDS -- COMMAND..."
        " | cold ROUNDS -- COMMAND..."
        " | rates ROUNDS CUTOFF_MS -- COMMAND... | idle PID SECONDS | churn PID WINDOW KEYS CYCLES");
  }
  const std::string mode = argv[1];
  if (mode == "idle") return idle(static_cast<pid_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) die("no X display");
  root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (mode == "summon" && (argc == 4 || argc == 5)) {
    return summon(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]),
                  argc == 5 ? static_cast<xcb_keysym_t>(std::strtoul(argv[4], nullptr, 0)) : 0x0020);
  }
  if (mode == "churn" && argc == 6) {
    return churn(static_cast<pid_t>(std::atoi(argv[2])), static_cast<xcb_window_t>(std::strtoul(argv[3], nullptr, 0)),
                 std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (mode == "command" && argc > 5 && std::strcmp(argv[4], "--") == 0) {
    return command(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]), argv + 5);
  }
  if (mode == "cold" && argc > 4 && std::strcmp(argv[3], "--") == 0) return cold(std::atoi(argv[2]), argv + 4);
  if (mode == "rates" && argc > 5 && std::strcmp(argv[4], "--") == 0) {
    return rates(std::atoi(argv[2]), std::atof(argv[3]), argv + 5);
  }
  die("bad arguments");
}
