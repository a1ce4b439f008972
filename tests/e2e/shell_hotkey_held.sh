#!/usr/bin/env bash
# Another program already holds Ctrl+Alt+Space: the panel still starts and
# says so in the hint's place, the tray still works, and quitting still ends
# the run cleanly.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

"$E2E_GRAB_HOTKEY" --hold >"$WORK/grab.log" 2>&1 &
GRAB_PID=$!
_pids+=("$GRAB_PID")
wait_until 10 "the other program's grab" grep -q holding "$WORK/grab.log"

start_orvanta
log "the panel starts, centred and focused"
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "placed at $(window_position "$LAUNCHER")"
wait_until 10 "the tray icon" tray_icon

# The hint banner at the top of the window: its key cap at the left, its
# sentence after it.
banner_shot() {
  import -window "$LAUNCHER" -crop "${ORVANTA_WINDOW_WIDTH}x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+$PANEL_HINT_TOP" \
    +repage "$WORK/banner-$1.png"
  convert "$WORK/banner-$1.png" -crop "140x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+0" +repage "$WORK/keys-$1.png"
}
same() { [[ $(compare -metric AE "$WORK/$1" "$WORK/$2" null: 2>&1 | cut -d' ' -f1) == 0 ]]; }
sleep 1
banner_shot held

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

log "the hint told the held key apart from a bound one: the same keys, other words"
kill "$GRAB_PID"
wait_until 10 "the key free again" "$E2E_GRAB_HOTKEY"
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
sleep 1
banner_shot bound
same keys-held.png keys-bound.png || fail "the held key's hint does not name Ctrl + Alt + Espacio as the bound one does"
same banner-held.png banner-bound.png && fail "the hint does not say the key is held"
choose_quit_from_tray
expect_exit_status 0
log "PASS"
