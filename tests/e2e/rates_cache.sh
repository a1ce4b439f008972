#!/usr/bin/env bash
# The last known rates across runs: a run online keeps its rates in
# $XDG_CACHE_HOME/orvanta/rates.json (here under the run's home); the next
# run, with every source down, shows them at once and copies the earlier
# amount; a run with the clock 8 days on (libfaketime) shows none of them.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

readonly cache_file=$WORK/home/.cache/orvanta/rates.json
click_official_rate() { click_in_launcher "$PANEL_AMOUNT_X" "$(row_y BCV hint)"; }
# Clicks the official rate's copy control until the clipboard reads
# `expected`, for 10 s at most.
expect_official_rate_copied() {
  local expected=$1 deadline=$((SECONDS + 10))
  printf '' | xclip -selection clipboard
  until [[ "$(clipboard)" == "$expected" ]]; do
    ((SECONDS < deadline)) || fail "the official rate copied '$(clipboard)', expected $expected"
    click_official_rate
    sleep 0.3
  done
}
quit_orvanta() {
  choose_quit_from_tray
  expect_exit_status 0
}

log "online: the rates arrive and are kept"
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
expect_official_rate_copied "36,50"
wait_until 10 "the kept rates" grep -q '"BCV"' "$cache_file"
shot cache-online
quit_orvanta

log "every source down: the kept rates show and copy"
kill "$FIXTURE_PID"
wait_until 10 "the fixture server gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$FIXTURE_PID"
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
expect_official_rate_copied "36,50"
shot cache-sources-down
quit_orvanta

log "8 days on, every source down: no kept rate is shown"
later=$WORK/orvanta-8-days-on
cat >"$later" <<SCRIPT
#!/bin/sh
# The wall clock 8 days on; the monotonic one, which timers run on, as is.
exec env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '+8d' "$E2E_ORVANTA" "\$@"
SCRIPT
chmod +x "$later"
start_orvanta "$later"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
# The first fetch fails for good once its retries are spent (about 38 s):
# the row then reads a dash, and neither then nor before offers a copy.
printf '' | xclip -selection clipboard
deadline=$((SECONDS + 45))
while ((SECONDS < deadline)); do
  click_official_rate
  [[ -z "$(clipboard)" ]] || fail "8 days on, the official rate copied '$(clipboard)'"
  sleep 1
done
shot cache-8-days-on
quit_orvanta
log "PASS"
