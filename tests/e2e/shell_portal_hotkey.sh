#!/usr/bin/env bash
# A Wayland session with the desktop's shortcuts portal, one of the newer
# kind that asks the user in a dialog: the panel binds its toggle there,
# names the key the user chose, answers only its own session's activations,
# follows the user's later changes, and closes the session when it quits.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
source "$(dirname "$0")/instance_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
setup_network
setup_desktop
start_session_bus
# The user answers the dialog 4 s after it opens, with another key than the
# one asked for.
start_fake_portal --dialog choose --bind-delay 4 --trigger "Súper + K"
export XDG_SESSION_TYPE=wayland

start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"

log "while the desktop weighs the shortcut, the window shows the panel, without a hint"
sleep 1
portal_logged '^BindShortcuts' || fail "the shortcut was not asked for yet"
import -window "$LAUNCHER" "$WORK/pending.png"
colours=$(convert "$WORK/pending.png" -format %k info:)
((colours > 50)) || fail "a bare window while the shortcut is pending: $colours colours"
# The hint banner at the top of the window, where its key cap is.
banner_shot() {
  import -window "$LAUNCHER" -crop "${ORVANTA_WINDOW_WIDTH}x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+$PANEL_HINT_TOP" \
    +repage "$WORK/banner-$1.png"
}
differs() { [[ $(compare -metric AE "$WORK/banner-$1.png" "$WORK/banner-$2.png" null: 2>&1 | cut -d' ' -f1) != 0 ]]; }
banner_shot pending

log "the application id comes first, then one shortcut named toggle asking for Ctrl+Alt+Space"
wait_until 15 "the shortcut bound" portal_logged '^BindShortcuts'
calls=$(grep -v '^ready' "$PORTAL_LOG")
[[ $(head -1 <<<"$calls") == "Register $ORVANTA_APP_ID" ]] || fail "first portal call: $(head -1 <<<"$calls")"
[[ $(sed -n 2p <<<"$calls") == CreateSession* ]] || fail "second portal call: $(sed -n 2p <<<"$calls")"
session=$(awk '/^CreateSession/{print $3; exit}' "$PORTAL_LOG")
bind=$(grep '^BindShortcuts' "$PORTAL_LOG")
[[ $(wc -l <<<"$bind") -eq 1 ]] || fail "more than one shortcut bound: $bind"
read -r _ bound_session id trigger description <<<"$bind"
[[ $bound_session == "$session" && $id == toggle && $trigger == CTRL+ALT+space && -n $description ]] ||
  fail "bound: $bind (session $session)"
# The fake answers the bind 4 s after it is asked.
sleep 5
"$E2E_GRAB_HOTKEY" >/dev/null || fail "the X11 key is grabbed as well as bound through the portal"

log "the portal's activation hides the panel, and shows it again focused, with the desktop's token"
portal_order Activate ours
wait_until 10 "the launcher hidden by the portal" is_hidden "$LAUNCHER"
# Summoned again a moment later, as a person would, not in the instant the
# window manager is still taking the window down.
sleep 0.5
portal_order ActivateWithToken ours e2e-portal-token-3
wait_until 10 "the launcher shown by the portal" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused by the portal" is_active "$LAUNCHER"
[[ $(startup_id_of "$LAUNCHER") == e2e-portal-token-3 ]] || fail "window startup id '$(startup_id_of "$LAUNCHER")'"

log "another program's session activating its own shortcut changes nothing"
watch_map_state "$LAUNCHER" "$WORK/map.log"
portal_order Activate foreign
sleep 1.5
# No map event at all: grep finds nothing and fails, the count is still 0.
changes=$(map_state_changes "$WORK/map.log" || true)
((changes == 0)) || fail "a foreign session's activation changed the panel $changes times"
is_viewable "$LAUNCHER" || fail "a foreign session's activation hid the panel"
shot portal-hotkey

log "the banner names the key the desktop bound, and follows the desktop's changes"
banner_shot bound

portal_order ChangeTrigger "Súper + Mayús + J"
sleep 1
banner_shot changed
portal_order ChangeTrigger "Ctrl + Alt + Espacio"
sleep 1
banner_shot default
differs bound default || fail "the banner shows Ctrl + Alt + Espacio, not the key the desktop bound"
differs changed default || fail "the banner did not follow the desktop's change"
differs bound changed || fail "the banner shows the same key after the desktop changed it"
differs pending default || fail "the hint named Ctrl + Alt + Espacio before the desktop bound it"

log "the user takes the key away in the desktop's settings: the hint names none, and comes back with a key"
portal_order ChangeTrigger ""
sleep 1
banner_shot unbound
for named in bound changed default; do
  differs unbound "$named" || fail "the hint still names a key ($named) after the desktop unbound it"
done
portal_order ChangeTrigger "Súper + Mayús + J"
sleep 1
banner_shot rebound
differs rebound unbound || fail "the hint did not come back with the key the desktop bound again"
portal_order Activate ours
wait_until 10 "the launcher hidden by the key given back" is_hidden "$LAUNCHER"
sleep 0.5
portal_order Activate ours
wait_until 10 "the launcher shown by the key given back" is_viewable "$LAUNCHER"

log "Salir closes the portal session and ends the run with status 0"
choose_quit_from_tray
expect_exit_status 0
wait_until 5 "the session closed" portal_logged "^Close $session\$"
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"

log "a portal that leaves the bus mid-run leaves a program that still quits cleanly"
start_orvanta
wait_until 15 "the shortcut bound again" bash -c '[[ $(grep -c "^BindShortcuts" "$1") -eq 2 ]]' _ "$PORTAL_LOG"
sleep 3
portal_order Vanish
wait_until 10 "the fake portal gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$PORTAL_PID"
kill -0 "$ORVANTA_PID" || fail "the program ended with the portal"
choose_quit_from_tray
expect_exit_status 0
log "PASS"
