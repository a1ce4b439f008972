#!/usr/bin/env bash
# A resident run that started while every rate source was down: a summon
# soon after fetches nothing, one 30 s after the failed fetch fetches
# again and fills the rows.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"

down_routes=$(mktemp /tmp/orvanta-e2e-down.XXXXXX)
cat >"$down_routes" <<'JSON'
{"routes": {
  "/v1/cotizaciones": {"status": 503},
  "/v1/dolares/paralelo": {"status": 503},
  "/api/binancep2p/USDT/VES/1": {"status": 503},
  "/api/binancep2p/ETH/VES/1": {"status": 503}
}}
JSON
E2E_ROUTES=$down_routes setup_network
rm -f "$down_routes"  # read once at the server's start
setup_desktop

requests() { grep -c '^GET ' "$1" || true; }
readonly AMOUNT_X=350 OFFICIAL_ROW_Y=272  # the second row, under the hint banner
click_official_rate() {
  read -r x y < <(window_position "$LAUNCHER" | tr ',' ' ')
  xdotool mousemove $((x + AMOUNT_X)) $((y + OFFICIAL_ROW_Y)) click 1
}
summon_again() {
  xdotool key Escape
  wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
  press_hotkey
  wait_until 10 "the launcher summoned" is_active "$LAUNCHER"
}

start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 20 "the first fetch answered by every source" bash -c '(( $(grep -c "^GET " "$1") >= 4 ))' _ "$WORK/fixture.log"
first_fetch_ended=$SECONDS
log "every source answered 503; now they come back"
restart_fixture_server "$E2E_ROUTES"
# A few seconds on: well inside the 30 s after the failed fetch.
sleep 4
shot refresh-sources-down

log "a summon within 30 s fetches nothing"
summon_again
sleep 3
(($(requests "$FIXTURE_LOG") == 0)) || fail "fetched $(requests "$FIXTURE_LOG") times before 30 s had passed"

log "a summon 30 s after the failed fetch fetches again and fills the rows"
while ((SECONDS < first_fetch_ended + 32)); do sleep 1; done
summon_again
wait_until 10 "the refresh's requests" bash -c '(( $(grep -c "^GET " "$1") >= 4 ))' _ "$FIXTURE_LOG"
printf '' | xclip -selection clipboard
deadline=$((SECONDS + 10))
until [[ "$(clipboard)" == "36,50" ]]; do
  ((SECONDS < deadline)) || fail "the official rate copied '$(clipboard)', expected 36,50"
  click_official_rate
  sleep 0.3
done
shot refresh-rows-filled

choose_quit_from_tray
expect_exit_status 0
log "PASS"
