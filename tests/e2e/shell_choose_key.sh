#!/usr/bin/env bash
# Choosing another key to summon the panel: through the tray's "Cambiar
# atajo…", a key another program holds is refused and the old key stays;
# `orvanta --hotkey` hands a key to the running program, or keeps it for the
# next start when none runs; the choice survives a restart.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/instance_lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop
start_other_window

PREFERENCES=$WORK/home/.config/orvanta/preferences.json
stored_hotkey() { jq -r '.["orvanta.hotkey"] // empty' "$PREFERENCES" 2>/dev/null; }
stored_hotkey_is() { [[ $(stored_hotkey) == "$1" ]]; }
# Whether another client may grab Ctrl+Alt and the key (`space` or a small
# letter): free means orvanta holds no such grab.
key_free() {
  if [[ $1 == space ]]; then "$E2E_GRAB_HOTKEY" >/dev/null; else "$E2E_GRAB_HOTKEY" --key "$1" >/dev/null; fi
}
key_held() { ! key_free "$1"; }
press() { xdotool key --clearmodifiers "ctrl+alt+$1"; }
# The hint banner at the top of the window, as a picture named $1.
banner_shot() {
  import -window "$LAUNCHER" -crop "${ORVANTA_WINDOW_WIDTH}x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+$PANEL_HINT_TOP" \
    +repage "$WORK/banner-$1.png"
}
same() { [[ $(compare -metric AE "$WORK/$1" "$WORK/$2" null: 2>&1 | cut -d' ' -f1) == 0 ]]; }
# Opens the tray menu and chooses "Cambiar atajo…", its second entry, by
# the keyboard as a person may.
choose_key_from_tray() {
  click_tray 3
  wait_until 10 "the tray menu" tray_menu
  sleep 0.3
  xdotool key Down Down Return
  wait_until 10 "the launcher shown to choose a key" is_viewable "$LAUNCHER"
  wait_until 10 "the launcher focused to choose a key" is_active "$LAUNCHER"
  sleep 0.5
}

start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 10 "the tray icon" tray_icon
wait_until 10 "Ctrl+Alt+Space held" key_held space
sleep 1
banner_shot hint

log "the tray's Cambiar atajo… asks for the new key; Ctrl+Alt+K becomes it"
click_other_window
wait_until 10 "the launcher hidden by the focus loss" is_hidden "$LAUNCHER"
choose_key_from_tray
banner_shot listening
same banner-hint.png banner-listening.png && fail "the banner does not ask for the new key"
shot choose-key
press k
wait_until 10 "Ctrl+Alt+K held by orvanta" key_held k
key_free space || fail "Ctrl+Alt+Space still held after the change"
wait_until 10 "the choice kept" stored_hotkey_is "Ctrl+Alt+K"
is_viewable "$LAUNCHER" || fail "the panel hid on choosing the key"

log "the new key toggles the panel; Ctrl+Alt+Space no longer does"
press k
wait_until 10 "the launcher hidden by Ctrl+Alt+K" is_hidden "$LAUNCHER"
press space
sleep 0.7
is_hidden "$LAUNCHER" || fail "Ctrl+Alt+Space still shows the panel"
press k
wait_until 10 "the launcher shown by Ctrl+Alt+K" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused by Ctrl+Alt+K" is_active "$LAUNCHER"

log "a key alone is said, and Esc ends the choice with Ctrl+Alt+K kept"
click_other_window
wait_until 10 "the launcher hidden by the focus loss" is_hidden "$LAUNCHER"
choose_key_from_tray
xdotool key k
sleep 0.7
banner_shot alone
same banner-listening.png banner-alone.png && fail "the banner does not say a key alone cannot summon"
xdotool key Escape
sleep 0.5
is_viewable "$LAUNCHER" || fail "the first Esc hid the panel"
banner_shot after-esc
same banner-alone.png banner-after-esc.png && fail "Esc did not end the choice"
xdotool key Escape
wait_until 10 "the launcher hidden by the second Esc" is_hidden "$LAUNCHER"
key_held k || fail "Ctrl+Alt+K given up after a cancelled choice"

# Under X11 a key another client grabbed never reaches the panel: such keys
# come from the command line.
log "a key another program holds, asked for from a terminal, is said, and Ctrl+Alt+K stays"
"$E2E_GRAB_HOTKEY" --key j --hold >"$WORK/grab.log" 2>&1 &
GRAB_PID=$!
_pids+=("$GRAB_PID")
wait_until 10 "the other program's grab" grep -q holding "$WORK/grab.log"
start_again "$E2E_ORVANTA" --hotkey "Ctrl+Alt+J"
[[ $AGAIN_STATUS == 0 ]] || fail "orvanta --hotkey ended with $AGAIN_STATUS"
wait_until 10 "the launcher shown with the outcome" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused with the outcome" is_active "$LAUNCHER"
sleep 1
banner_shot held
shot choose-key-held
same banner-listening.png banner-held.png && fail "the banner does not say the key is taken"
same banner-hint.png banner-held.png && fail "the banner does not say the key is taken"
key_held k || fail "Ctrl+Alt+K given up after the refused change"
stored_hotkey_is "Ctrl+Alt+K" || fail "the refused key was kept: $(stored_hotkey)"
xdotool key Escape
sleep 0.5
xdotool key Escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
press k
wait_until 10 "the launcher shown by Ctrl+Alt+K" is_viewable "$LAUNCHER"
kill "$GRAB_PID"

log "orvanta --hotkey hands a key to the running program"
start_again "$E2E_ORVANTA" --hotkey "Ctrl+Alt+L"
[[ $AGAIN_STATUS == 0 ]] || fail "orvanta --hotkey ended with $AGAIN_STATUS"
wait_until 10 "Ctrl+Alt+L held by orvanta" key_held l
key_free k || fail "Ctrl+Alt+K still held after orvanta --hotkey"
wait_until 10 "the key handed over kept" stored_hotkey_is "Ctrl+Alt+L"
[[ $(instance_count) == 1 ]] || fail "more than one program runs"

log "a text that names no key: one line and status 2, and nothing changes"
start_again "$E2E_ORVANTA" --hotkey "Shift+K"
[[ $AGAIN_STATUS == 2 ]] || fail "orvanta --hotkey Shift+K ended with $AGAIN_STATUS"
tail -n 1 "$WORK/orvanta.log" | grep -q '"Shift+K"' || fail "the line does not name the text: $(tail -n 1 "$WORK/orvanta.log")"
key_held l || fail "Ctrl+Alt+L given up after a wrong request"

log "the choice survives a restart"
choose_quit_from_tray
expect_exit_status 0
key_free l || fail "Ctrl+Alt+L still held after quitting"
start_orvanta
wait_until 10 "Ctrl+Alt+L held after the restart" key_held l
key_free space || fail "the restarted program took Ctrl+Alt+Space"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
sleep 1
banner_shot restarted
same banner-hint.png banner-restarted.png && fail "the hint still names Ctrl + Alt + Espacio"
shot choose-key-restarted
press l
wait_until 10 "the launcher hidden by Ctrl+Alt+L" is_hidden "$LAUNCHER"
choose_quit_from_tray
expect_exit_status 0

log "orvanta --hotkey with no program running keeps the key for the next start, and shows nothing"
# Every window made on the display meanwhile, the tray host's icons
# included, is reported to the root window's watcher.
xev -root -event substructure >"$WORK/root-events.log" 2>&1 &
XEV_PID=$!
_pids+=("$XEV_PID")
sleep 0.5
start_again "$E2E_ORVANTA" --hotkey "ctrl + alt + m"
[[ $AGAIN_STATUS == 0 ]] || fail "orvanta --hotkey with none running ended with $AGAIN_STATUS"
stored_hotkey_is "Ctrl+Alt+M" || fail "the key was not kept: $(stored_hotkey)"
[[ $(instance_count) == 0 ]] || fail "a program still runs"
sleep 0.3
kill "$XEV_PID"
grep -q CreateNotify "$WORK/root-events.log" && fail "orvanta --hotkey made a window: $(grep -m1 -A2 CreateNotify "$WORK/root-events.log")"
start_orvanta
wait_until 10 "Ctrl+Alt+M held by the next start" key_held m
choose_quit_from_tray
expect_exit_status 0
log "PASS"
