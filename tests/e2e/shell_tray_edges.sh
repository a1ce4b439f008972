#!/usr/bin/env bash
# The tray menu on a tray host at the given edge of the screen (top or
# bottom): a quick right click leaves the menu open, whether the panel is
# shown or hidden, and its entries still work from there.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
edge=${1:?usage: shell_tray_edges.sh top|bottom}
setup_network
setup_desktop "$edge"
start_orvanta
wait_until 10 "the tray icon" tray_icon
centre=$(centred_launcher_position "$edge")

no_tray_menu() { ! tray_menu; }

# A quick right click (press and release at once) on the icon; the menu
# must still be there a moment later.
open_menu_with_a_quick_click() {
  click_tray 3
  wait_until 10 "the tray menu ($1)" tray_menu
  sleep 1
  tray_menu >/dev/null || fail "the tray menu closed by itself ($1)"
}

log "$edge edge, panel shown at start: the menu opens and stays open"
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
open_menu_with_a_quick_click "panel shown"
shot "tray-menu-$edge"
is_viewable "$LAUNCHER" || fail "opening the menu hid the panel"
xdotool key Escape
wait_until 10 "the menu closed by Esc" no_tray_menu

log "panel hidden: the menu stays open and its first entry shows the panel"
press_hotkey
wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
open_menu_with_a_quick_click "panel hidden"
is_hidden "$LAUNCHER" || fail "opening the menu showed the panel"
menu=$(tray_menu)
read -r mx my < <(window_position "$menu" | tr ',' ' ')
xdotool mousemove $((mx + 30)) $((my + 12)) click 1
wait_until 10 "the launcher shown from the menu" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused from the menu" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$centre" ]] || fail "shown at $(window_position "$LAUNCHER"), not $centre"

log "panel summoned: the menu stays open over it, and Salir ends the run"
open_menu_with_a_quick_click "panel summoned"
menu=$(tray_menu)
read -r mx my < <(window_position "$menu" | tr ',' ' ')
mh=$(xwininfo -id "$menu" | awk '/Height:/{print $2}')
xdotool mousemove $((mx + 30)) $((my + mh - 12)) click 1
expect_exit_status 0
log "PASS"
