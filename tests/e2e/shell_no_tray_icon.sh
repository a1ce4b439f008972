#!/usr/bin/env bash
# A copy of the program (its entry and its library) without its icon
# beside it: the tray set-up fails quietly, and the window and the hotkey
# work as usual.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

mkdir -p "$WORK/bin" "$WORK/lib"
cp "$E2E_ORVANTA" "$WORK/bin/orvanta"
cp -r "$(dirname "$E2E_ORVANTA")/../lib/orvanta" "$WORK/lib/"
start_orvanta "$WORK/bin/orvanta"

log "the panel starts, centred and focused, and nothing is printed"
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "placed at $(window_position "$LAUNCHER")"
sleep 1
tray_icon >/dev/null && fail "a tray icon appeared without its image"
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"

log "the hotkey still hides and shows it"
press_hotkey
wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
sleep 1.2  # a second press, as a person's would come
press_hotkey
wait_until 10 "the launcher shown" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
kill -0 "$ORVANTA_PID" || fail "the program ended"
log "PASS"
