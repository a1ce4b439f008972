#!/usr/bin/env bash
# The tray icon: a left press shows the panel, the right button opens the
# menu, and "Salir" ends the run with status 0 and frees the hotkey.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop
start_other_window
start_orvanta
wait_until 10 "the tray icon" tray_icon

log "a left press on the icon shows the hidden panel, centred and focused"
press_hotkey
wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
click_tray 1
wait_until 10 "the launcher shown by the tray" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused by the tray" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "shown at $(window_position "$LAUNCHER")"

log "a left press while it is shown does not hide it"
click_tray 1
sleep 0.5
is_viewable "$LAUNCHER" || fail "a left press hid the panel"

log "the tray showed it as a summon: a focus loss now hides it"
click_other_window
wait_until 10 "the launcher hidden by the focus loss" is_hidden "$LAUNCHER"

log "the menu's first entry shows the panel"
click_tray 3
wait_until 10 "the tray menu" tray_menu
menu=$(tray_menu)
read -r mx my < <(window_position "$menu" | tr ',' ' ')
xdotool mousemove $((mx + 30)) $((my + 12)) click 1
wait_until 10 "the launcher shown from the menu" is_viewable "$LAUNCHER"
shot tray-open

log "the hotkey is held while the program runs"
"$E2E_GRAB_HOTKEY" >/dev/null && fail "another client could grab Ctrl+Alt+Space while orvanta runs"

log "Salir ends the process with status 0"
choose_quit_from_tray
expect_exit_status 0
is_viewable "$LAUNCHER" && fail "the launcher outlived the process"

log "the hotkey is free again"
"$E2E_GRAB_HOTKEY" >/dev/null || fail "Ctrl+Alt+Space still held after quitting"
log "PASS"
