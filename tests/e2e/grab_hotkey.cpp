// Grabs Ctrl+Alt+Space (or Ctrl+Alt and another key) on the root window the
// way a second program would, to show who holds the key.
//
// Usage: orvanta_e2e_grab_hotkey [--key LETTER] [--hold | --count SECONDS]
//   Without an option: grabs, releases and exits 0 if the key was free, 3
//   if another client holds it. With --hold: keeps the grab, prints
//   "holding" and waits until killed. With --count: keeps the grab for
//   SECONDS after printing "counting", then prints how many presses and
//   releases of the key it received, to show that a held key repeats.
//   --key names the key held with Ctrl+Alt in place of Space: a small
//   letter, as its X keysym.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts the key's events on the grab until `seconds` have passed.
void count(xcb_connection_t* c, xcb_keycode_t key, double seconds) {
  int presses = 0, releases = 0;
  const double deadline = now() + seconds;
  for (double left = seconds; left > 0; left = deadline - now()) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left * 1000) + 1);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (k->detail == key) ++(type == XCB_KEY_PRESS ? presses : releases);
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c)) break;
  }
  std::printf("presses %d releases %d\n", presses, releases);
}

}  // namespace

int main(int argc, char** argv) {
  xcb_keysym_t keysym = 0x0020;
  if (argc > 2 && std::strcmp(argv[1], "--key") == 0) {
    if (std::strlen(argv[2]) != 1 || argv[2][0] < 'a' || argv[2][0] > 'z') {
      std::fprintf(stderr, "--key takes one small letter\n");
      return 2;
    }
    keysym = static_cast<xcb_keysym_t>(argv[2][0]);
    argv += 2;
    argc -= 2;
  }
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  const double countSeconds = argc > 2 && std::strcmp(argv[1], "--count") == 0 ? std::atof(argv[2]) : 0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  if (!codes || codes[0] == XCB_NO_SYMBOL) {
    std::fprintf(stderr, "no such key\n");
    return 2;
  }
  const xcb_keycode_t keycode = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);

  const auto modifiers = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
  const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
  bool held = false;
  for (std::uint16_t lock : locks) {
    xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, static_cast<std::uint16_t>(modifiers | lock), keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      held = true;
      std::free(error);
    }
  }
  if (held) {
    std::printf("held by another client\n");
    return 3;
  }
  if (countSeconds > 0) {
    std::printf("counting\n");
    std::fflush(stdout);
    count(c, keycode, countSeconds);
    return 0;
  }
  if (!hold) {
    std::printf("free\n");
    return 0;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  for (;;) pause();
}
