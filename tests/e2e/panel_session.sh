#!/usr/bin/env bash
# The panel in the real program: today's rates from the fixture services,
# an expression copied with Enter, the base stepped with Tab, and the base
# and the dismissed hint remembered across a restart.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

# Spots inside the launcher, relative to its top-left corner, where the
# program lays them out (row_y gives the rows'). A spot on the hint banner's
# own background, above its text and halfway to its close button, tells
# whether it shows.
readonly AMOUNT_X=$PANEL_AMOUNT_X COPY_X=$PANEL_COPY_X HINT_CLOSE=("${PANEL_HINT_CLOSE[@]}")
readonly BANNER_SPOT=($((HINT_CLOSE[0] / 2)) $(((PANEL_HINT_TOP + HINT_CLOSE[1]) / 2)))

pixel() {
  read -r x y < <(window_position "$LAUNCHER" | tr ',' ' ')
  import -window root -crop "1x1+$((x + $1))+$((y + $2))" txt:- | awk 'NR==2{print $3}'
}

# Clicks a spot until the clipboard reads the expected text: the rates
# arrive a moment after the first frame.
expect_copy() {
  local what=$1 dx=$2 dy=$3 expected=$4 deadline=$((SECONDS + 15))
  printf '' | xclip -selection clipboard
  until [[ "$(clipboard)" == "$expected" ]]; do
    ((SECONDS < deadline)) || fail "$what copied '$(clipboard)', expected '$expected'"
    click_in_launcher "$dx" "$dy"
    sleep 0.3
  done
}

start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"

log "today's rates come from the fixture services"
expect_copy "the official dollar's rate" $AMOUNT_X "$(row_y BCV hint)" "36,50"
expect_copy "the parallel dollar's copy button" $COPY_X "$(row_y MON hint)" "41,25"
expect_copy "the ether's rate" $AMOUNT_X "$(row_y ETH hint)" "119.500,50"
shot rates

log "an expression and Enter copy the result and hide the panel"
# The test keyboard has no key for ×, and xdotool would map one on a spare
# key only while it types it: a client that reads the keymap after the key
# event arrives then sees the key already unmapped and drops the ×. Give it
# a key of its own for the whole run instead.
keymap=$(xmodmap -pke)
spare_key=$(awk 'NF == 3 && $1 == "keycode" {print $2; exit}' <<<"$keymap")
xmodmap -e "keycode $spare_key = multiply"
xdotool type --delay 40 "100 × 3 + 980"
sleep 0.3
shot expression
xdotool key Return
expect_clipboard "1.280,00"
wait_until 10 "the launcher hidden by Enter" is_hidden "$LAUNCHER"

log "Tab steps the base from USDT to EUR"
sleep 1.2  # the summon comes a moment after the hide, as a person's would
press_hotkey
wait_until 10 "the launcher summoned" is_active "$LAUNCHER"
xdotool key ctrl+a BackSpace
xdotool type "1"
expect_copy "1 USDT in bolívares" $AMOUNT_X "$(row_y BS hint)" "39,00"
xdotool key Tab
# The bolívar row keeps its place when the base steps from USDT to EUR.
expect_copy "1 EUR in bolívares" $AMOUNT_X "$(row_y BS hint)" "39,10"

log "the hint's close button dismisses it"
banner_colour=$(pixel "${BANNER_SPOT[@]}")
click_in_launcher "${HINT_CLOSE[@]}"
hint_gone() { [[ "$(pixel "${BANNER_SPOT[@]}")" != "$banner_colour" ]]; }
wait_until 10 "the hint gone after its close button" hint_gone

choose_quit_from_tray
expect_exit_status 0

log "after a restart the base is still EUR and the hint stays dismissed"
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
sleep 0.5
hint_gone || fail "the dismissed hint is back after a restart"
xdotool type "1"
expect_copy "1 EUR in bolívares after the restart" $AMOUNT_X "$(row_y BS plain)" "39,10"
shot restart

choose_quit_from_tray
expect_exit_status 0
log "PASS"
