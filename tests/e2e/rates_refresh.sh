#!/usr/bin/env bash
# A resident run that started while every rate source was down: a summon
# soon after fetches nothing, one past the program's wait after an
# incomplete fetch (ORVANTA_RETRY_INCOMPLETE_AFTER_S) fetches again and
# fills the rows.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"

down_routes=$(mktemp /tmp/orvanta-e2e-down.XXXXXX)
write_routes_answering 503 "$down_routes"
E2E_ROUTES=$down_routes setup_network
rm -f "$down_routes"  # read once at the server's start
setup_desktop

requests() { grep -c '^GET ' "$1" || true; }
readonly sources=${#ORVANTA_SOURCE_PATHS[@]} retry_after=$ORVANTA_RETRY_INCOMPLETE_AFTER_S
click_official_rate() { click_in_launcher "$PANEL_AMOUNT_X" "$(row_y BCV hint)"; }
summon_again() {
  xdotool key Escape
  wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
  press_hotkey
  wait_until 10 "the launcher summoned" is_active "$LAUNCHER"
}

start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 20 "the first fetch answered by every source" bash -c '(( $(grep -c "^GET " "$1") >= $2 ))' _ "$WORK/fixture.log" "$sources"
first_fetch_ended=$SECONDS
log "every source answered 503; now they come back"
restart_fixture_server "$E2E_ROUTES"
# A few seconds on: well inside the wait after the failed fetch.
((retry_after > 10)) || fail "the scenario's steps need a wait of more than 10 s, not $retry_after s"
sleep 4
shot refresh-sources-down

log "a summon within ${retry_after} s fetches nothing"
summon_again
sleep 3
(($(requests "$FIXTURE_LOG") == 0)) || fail "fetched $(requests "$FIXTURE_LOG") times before $retry_after s had passed"

log "a summon ${retry_after} s after the failed fetch fetches again and fills the rows"
# Two seconds past the wait: SECONDS counts whole seconds, and the fetch
# ended a moment before the fixture logged its last request.
while ((SECONDS < first_fetch_ended + retry_after + 2)); do sleep 1; done
summon_again
wait_until 10 "the refresh's requests" bash -c '(( $(grep -c "^GET " "$1") >= $2 ))' _ "$FIXTURE_LOG" "$sources"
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
