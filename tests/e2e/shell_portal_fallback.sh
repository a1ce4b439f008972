#!/usr/bin/env bash
# A Wayland session whose desktop refuses the portal's shortcut, whose user
# cancels the portal's dialog, or that has no shortcuts portal at all: the
# panel falls back to the X11 key grab. A portal without the host registry
# is still used.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
source "$(dirname "$0")/portal_lib.sh"
setup_network
setup_desktop
start_session_bus
export XDG_SESSION_TYPE=wayland

# Toggles the panel twice with Ctrl+Alt+Space through X11, then quits.
expect_x11_hotkey() {
  wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
  wait_until 10 "the launcher focused" is_active "$LAUNCHER"
  # Another client's grab fails once the program holds the key.
  wait_until 10 "the X11 grab" bash -c '! "$E2E_GRAB_HOTKEY"'
  press_hotkey
  wait_until 10 "the launcher hidden by Ctrl+Alt+Space" is_hidden "$LAUNCHER"
  # Pressed again a moment later, as a person would.
  sleep 0.5
  press_hotkey
  wait_until 10 "the launcher shown by Ctrl+Alt+Space" is_viewable "$LAUNCHER"
  choose_quit_from_tray
  expect_exit_status 0
}

log "the user cancels the desktop's dialog: while it is open no key is taken, then the X11 grab takes over"
start_fake_portal --dialog cancel --bind-delay 4
start_orvanta
wait_until 15 "the dialog opened" portal_logged '^Dialog'
session=$(awk '/^CreateSession/{print $3; exit}' "$PORTAL_LOG")
sleep 1
portal_logged "^Close $session\$" && fail "the session was closed while the user was still in the dialog"
"$E2E_GRAB_HOTKEY" >/dev/null || fail "the X11 key was grabbed while the user was still in the dialog"
wait_until 10 "the cancelled session closed" portal_logged "^Close $session\$"
expect_x11_hotkey
portal_order Vanish
wait_until 10 "the fake portal gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$PORTAL_PID"

log "the desktop refuses the bind (2): the X11 grab takes over"
start_fake_portal --bind-response 2
start_orvanta
wait_until 15 "the bind asked" portal_logged '^BindShortcuts'
session=$(awk '/^CreateSession/{print $3; exit}' "$PORTAL_LOG")
wait_until 10 "the refused session closed" portal_logged "^Close $session\$"
expect_x11_hotkey
portal_order Vanish
wait_until 10 "the fake portal gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$PORTAL_PID"

log "a session bus without any portal: the X11 grab"
start_orvanta
expect_x11_hotkey

log "a portal without the host registry still binds the shortcut, and the X11 key stays free"
start_fake_portal --no-registry
start_orvanta
wait_until 15 "the bind asked" portal_logged '^BindShortcuts'
sleep 1
portal_logged '^Register' && fail "the fake logged a registration it does not offer"
"$E2E_GRAB_HOTKEY" >/dev/null || fail "the X11 key is grabbed although the portal bound it"
portal_order Activate ours
wait_until 10 "the launcher hidden by the portal" is_hidden "$LAUNCHER"
choose_quit_from_tray
expect_exit_status 0
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"
log "PASS"
