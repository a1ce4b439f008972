// Grabs Ctrl+Alt+Space on the root window the way a second program would,
// to show who holds the key.
//
// Usage: orvanta_e2e_grab_hotkey [--hold]
//   Without --hold: grabs, releases and exits 0 if the key was free, 3 if
//   another client holds it. With --hold: keeps the grab, prints "holding"
//   and waits until killed.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0x0020);
  if (!codes || codes[0] == XCB_NO_SYMBOL) {
    std::fprintf(stderr, "no space key\n");
    return 2;
  }
  const xcb_keycode_t space = codes[0];
  std::free(codes);
  xcb_key_symbols_free(symbols);

  const auto modifiers = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
  const std::uint16_t locks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
  bool held = false;
  for (std::uint16_t lock : locks) {
    xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, static_cast<std::uint16_t>(modifiers | lock), space,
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
  if (!hold) {
    std::printf("free\n");
    return 0;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  for (;;) pause();
}
