#!/usr/bin/env bash
# Ctrl+Alt+Space held down: the X server repeats the key many times a
# second, and the panel still changes only once per physical press.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

log "the server repeats a held, grabbed key"
"$E2E_GRAB_HOTKEY" --count 2.5 >"$WORK/repeats.log" 2>&1 &
counter=$!
wait_until 10 "the counting grab" grep -q counting "$WORK/repeats.log"
hold_hotkey 1.5
wait "$counter" || fail "the counting grab failed: $(cat "$WORK/repeats.log")"
presses=$(awk '/^presses/{print $2}' "$WORK/repeats.log")
log "presses seen while held: $presses"
((presses >= 5)) || fail "the server does not repeat a held key: $(cat "$WORK/repeats.log")"

start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
watch_map_state "$LAUNCHER" "$WORK/map.log"

log "held for 1.5 s, the hotkey hides the shown panel once"
hold_hotkey 1.5
sleep 1
changes=$(map_state_changes "$WORK/map.log")
((changes == 1)) || fail "the panel changed $changes times while the hotkey was held"
is_hidden "$LAUNCHER" || fail "the panel is shown after one held press"

log "held again, it shows the hidden panel once, focused"
hold_hotkey 1.5
sleep 1
changes=$(map_state_changes "$WORK/map.log")
((changes == 2)) || fail "the panel changed $((changes - 1)) times during the second hold"
is_viewable "$LAUNCHER" || fail "the panel is hidden after the second held press"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
shot hotkey-repeat

log "a tap right after a hold still toggles"
press_hotkey
wait_until 10 "the launcher hidden by a tap" is_hidden "$LAUNCHER"
log "PASS"
