#!/usr/bin/env bash
# The launcher window after start: placement, focus, no taskbar entry, and
# the hotkey and focus-loss rules of the start that shows it and of later
# summons.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop
start_other_window
start_orvanta

log "shown at start: centred in the work area, focused, out of the taskbar and pager"
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
centre=$(centred_launcher_position)
wait_until 10 "the launcher at ($centre)" bash -c "[[ \$(xwininfo -id $LAUNCHER | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} END{print x \",\" y}') == $centre ]]"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
xprop -id "$LAUNCHER" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "no skip-taskbar state"
xprop -id "$LAUNCHER" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_PAGER || fail "no skip-pager state"
xprop -id "$LAUNCHER" WM_NORMAL_HINTS | grep -q "program specified minimum size: $ORVANTA_WINDOW_WIDTH by $ORVANTA_WINDOW_HEIGHT" || fail "minimum size"
xprop -id "$LAUNCHER" WM_NORMAL_HINTS | grep -q "program specified maximum size: $ORVANTA_WINDOW_WIDTH by $ORVANTA_WINDOW_HEIGHT" || fail "maximum size"

log "its texts are set in its own cut of Inter (read into memory), not in the full faces"
if grep -E "/Inter[A-Za-z-]*\.otf" "/proc/$ORVANTA_PID/maps"; then fail "full Inter faces are open"; fi

log "a start that shows the panel is a summon: clicking another window hides it"
click_other_window
wait_until 10 "the other window focused" is_active "$OTHER"
wait_until 10 "the launcher hidden by the focus loss after the start" is_hidden "$LAUNCHER"
shot start-other-window-focused

log "the hotkey shows it focused, the next press hides it, the one after shows it again"
press_hotkey
wait_until 10 "the launcher shown" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused after the summon" is_active "$LAUNCHER"
press_hotkey
wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
press_hotkey
wait_until 10 "the launcher shown" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused after the summon" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$centre" ]] || fail "summoned at $(window_position "$LAUNCHER")"
xprop -id "$LAUNCHER" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "taskbar entry after re-showing"
shot summoned

log "after a summon, clicking another window hides it"
click_other_window
wait_until 10 "the launcher hidden by the focus loss" is_hidden "$LAUNCHER"

log "and the hotkey keeps toggling"
press_hotkey
wait_until 10 "the launcher shown again" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused again" is_active "$LAUNCHER"

log "a summon right after Esc, before the window manager has moved the focus, stays"
# With the window manager stopped, the focus change that the hide causes
# reaches the program only after the new summon: it is no loss of focus
# of the summoned panel.
kill -STOP "$OPENBOX_PID"
xdotool key Escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
press_hotkey
sleep 0.5
kill -CONT "$OPENBOX_PID"
wait_until 10 "the launcher shown after the quick summon" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused after the quick summon" is_active "$LAUNCHER"
sleep 1
is_active "$LAUNCHER" || fail "the quick summon was hidden again by the earlier hide's focus change"

press_hotkey
wait_until 10 "the launcher hidden again" is_hidden "$LAUNCHER"
log "PASS"
