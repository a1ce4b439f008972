// Times the desktop shell from outside, as an X client of its own.
//
//   shell_probe summon WINDOW ROUNDS
//       Per round, with WINDOW hidden: presses Ctrl+Alt+Space through XTEST
//       and prints "summon MAPPED_MS PIXELS_MS": until WINDOW's MapNotify,
//       and until the pixel at a point of its header first changes. Hides it again
//       with the same key between rounds.
//   shell_probe cold ROUNDS -- COMMAND [ARGS...]
//       Per round: starts COMMAND and prints "cold MAPPED_MS PIXELS_MS
//       PEAK_RSS_KB": until a new 440 × 540 client is viewable, until the
//       same point changes, and the process's VmHWM 1.5 s
//       later. Ends the process with SIGTERM.
//   shell_probe idle PID SECONDS
//       Prints "idle CPU_TICKS WAKEUPS ENDED_THREADS" of PID over SECONDS:
//       CPU time and context switches of all its threads.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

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
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
  if (!codes || codes[0] == XCB_NO_SYMBOL) die("missing key");
  const xcb_keycode_t code = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);
  return code;
}

void pressHotkey() {
  static const xcb_keycode_t ctrl = keycodeOf(0xffe3), alt = keycodeOf(0xffe9), space = keycodeOf(0x0020);
  for (auto [type, key] : {std::pair{XCB_KEY_PRESS, ctrl}, {XCB_KEY_PRESS, alt}, {XCB_KEY_PRESS, space},
                           {XCB_KEY_RELEASE, space}, {XCB_KEY_RELEASE, alt}, {XCB_KEY_RELEASE, ctrl}}) {
    xcb_test_fake_input(c, static_cast<std::uint8_t>(type), key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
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

int summon(xcb_window_t window, int rounds) {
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

    const auto t0 = Clock::now();
    pressHotkey();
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

int cold(int rounds, char** command) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The window's top-left corner lands at (740, 250) on this screen.
  const int cx = screen->width_in_pixels / 2 - 220 + sampleX, cy = 250 + sampleY;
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
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("cold %.2f %.2f %ld\n", mapped, pixels, rss);
    std::fflush(stdout);
    waitFor("the screen to clear", 5000, [&] { return pixelAt(cx, cy) == empty; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: shell_probe summon WINDOW ROUNDS | cold ROUNDS -- COMMAND... | idle PID SECONDS");
  const std::string mode = argv[1];
  if (mode == "idle") return idle(static_cast<pid_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) die("no X display");
  root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (mode == "summon" && argc == 4) {
    return summon(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]));
  }
  if (mode == "cold" && argc > 4 && std::strcmp(argv[3], "--") == 0) return cold(std::atoi(argv[2]), argv + 4);
  die("bad arguments");
}
