#!/usr/bin/env bash
# Another program already holds Ctrl+Alt+Space: the panel still starts, the
# tray still works, and quitting still ends the run cleanly.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

"$E2E_GRAB_HOTKEY" --hold >"$WORK/grab.log" 2>&1 &
_pids+=($!)
wait_until 10 "the other program's grab" grep -q holding "$WORK/grab.log"

start_orvanta
log "the panel starts, centred and focused"
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "placed at $(window_position "$LAUNCHER")"
wait_until 10 "the tray icon" tray_icon

log "the hotkey still belongs to the other program"
press_hotkey
sleep 0.5
is_viewable "$LAUNCHER" || fail "the held hotkey reached orvanta"

log "Esc hides the panel and the tray brings it back"
xdotool key Escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
click_tray 1
wait_until 10 "the launcher shown by the tray" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused by the tray" is_active "$LAUNCHER"
shot hotkey-held

log "Salir still ends the run with status 0"
choose_quit_from_tray
expect_exit_status 0
log "PASS"
