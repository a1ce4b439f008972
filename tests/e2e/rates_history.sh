#!/usr/bin/env bash
# The rates' history end to end: the rate service serves five days of
# official (and parallel) history, today's rate and tomorrow's; a run now
# receives one day's P2P prices and a run a day and an hour later
# (libfaketime: the test certificates are valid from now on) another, each
# through the program's own fetches (rather than rows written into the file
# beforehand, so that what is checked is the program's own recording), into
# $XDG_DATA_HOME/orvanta/history.sqlite. Checked: the file holds the rows;
# the rows, as a screen reader reads them, say how much each rate moved and
# the official ones name tomorrow's rate; a damaged file is moved aside as
# history.sqlite.damaged, a new one is started, and the panel still shows
# today's rates.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/portal_lib.sh"
enter_sandbox "$@"
start_desktop_session
source "$(dirname "$0")/screen_reader_lib.sh"
# The screen reader's name of the row whose name begins with `name`.
row_name() { grep -P "^\d+\tlist item\t$1," <<<"$TREE" | head -1 | cut -f3; }

readonly history=$WORK/home/.local/share/orvanta/history.sqlite
# The history's rows of `code` (SQLite through Python, reading alone).
rows_of() {
  /usr/bin/python3 - "$history" "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=2)
print(db.execute("SELECT count(*) FROM rates WHERE code = ?", (sys.argv[2],)).fetchone()[0])
PY
}
has_rows() { [[ "$(rows_of "$1" 2>/dev/null)" -ge $2 ]]; }
quit_orvanta() {
  choose_quit_from_tray
  expect_exit_status 0
}

# The later runs' clock: a day and an hour on.
readonly later_epoch=$(($(date +%s) + 25 * 3600))
later=$WORK/orvanta-a-day-on
cat >"$later" <<SCRIPT
#!/bin/sh
# The wall clock a day and an hour on; the monotonic one as is.
exec env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '+25h' "$E2E_ORVANTA" "\$@"
SCRIPT
chmod +x "$later"
# Caracas keeps UTC-4 all year: its days by arithmetic, without tzdata;
# counted from the later runs' today.
caracas_day() { date -u -d "@$((later_epoch - 4 * 3600 + $1 * 86400))" +%F; }
day_month() { date -u -d "@$((later_epoch - 4 * 3600 + $1 * 86400))" +%d/%m; }
readonly today=$(caracas_day 0) tomorrow=$(caracas_day 1) yesterday_dm=$(day_month -1) tomorrow_dm=$(day_month 1)

# Today's rates as routes.json serves them, the P2P prices as given
# (without a time of their own: when they came), and
# the history routes: five days before today, today's official rate, and
# tomorrow's (published ahead, as the bank does at 17:00).
write_routes() {
  local usdt=$1 eth=$2 file=$3
  jq --argjson usdt "$usdt" --argjson eth "$eth" --arg d5 "$(caracas_day -5)" --arg d4 "$(caracas_day -4)" --arg d3 "$(caracas_day -3)" \
    --arg d2 "$(caracas_day -2)" --arg d1 "$(caracas_day -1)" --arg d0 "$today" --arg t "$tomorrow" '
    def day(fuente; p; f): {fuente: fuente, compra: null, venta: null, promedio: p, fecha: f};
    def json(body): {headers: {"Content-Type": "application/json; charset=utf-8"}, bodyJson: body};
    .routes["/api/binancep2p/USDT/VES/1"].bodyJson = {ask: $usdt, bid: $usdt}
    | .routes["/api/binancep2p/ETH/VES/1"].bodyJson = {ask: $eth, bid: $eth}
    | .routes["/v1/historicos/dolares/oficial"] = json([day("oficial"; 35.8; $d5), day("oficial"; 35.9; $d4),
        day("oficial"; 36.0; $d3), day("oficial"; 36.1; $d2), day("oficial"; 36.2; $d1), day("oficial"; 36.5; $d0),
        day("oficial"; 37.0; $t)])
    | .routes["/v1/historicos/euros/oficial"] = json([day("oficial"; 38.5; $d5), day("oficial"; 38.6; $d4),
        day("oficial"; 38.7; $d3), day("oficial"; 38.8; $d2), day("oficial"; 38.9; $d1), day("oficial"; 39.1; $d0),
        day("oficial"; 39.5; $t)])
    | .routes["/v1/historicos/dolares/paralelo"] = json([day("paralelo"; 40.0; $d5), day("paralelo"; 40.5; $d4),
        day("paralelo"; 40.75; $d3), day("paralelo"; 41.0; $d2), day("paralelo"; 41.0; $d1)])
  ' "$E2E_ROUTES" >"$file"
}

log "now: the lists and the day's P2P price are kept"
write_routes 37 118000 "$WORK/routes-first.json"
restart_fixture_server "$WORK/routes-first.json" fixture-first
# When the P2P prices of this run are from, on the local calendar.
p2p_earlier_dm=$(date +%d/%m)
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 20 "the day's P2P prices in the history" has_rows ETH 1
wait_until 20 "the official lists in the history" has_rows BCV 7
quit_orvanta

log "a day and an hour on: that day's P2P price joins it, the rows say how they moved and name tomorrow"
write_routes 39 120000 "$WORK/routes-later.json"
restart_fixture_server "$WORK/routes-later.json" fixture-later
start_orvanta "$later"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 20 "that day's P2P prices in the history" has_rows ETH 2
log "history rows: BCV $(rows_of BCV), EUR $(rows_of EUR), MON $(rows_of MON), USDT $(rows_of USDT), ETH $(rows_of ETH)"
# ETH 118.000 a day and an hour before, 120.000 now (USDT, the base, has
# no row here); the official rate against the previous value date.
eth_moved() { [[ "$(row_name Ethereum)" == *"sube 1,69 % desde el $p2p_earlier_dm"* ]]; }
official_named() {
  read_tree
  [[ "$(row_name "BCV Dolar")" == *"sube 0,83 % desde el $yesterday_dm"* &&
    "$(row_name "BCV Dolar")" == *"$tomorrow_dm: 37,00"* ]]
}
if ! _poll 20 "" official_named; then
  echo "$TREE"
  fail "the official row does not say how it moved and name tomorrow's rate ($tomorrow_dm: 37,00)"
fi
eth_moved || { echo "$TREE"; fail "the Ethereum row does not say it rose 1,69 % since $p2p_earlier_dm"; }
log "BCV: $(row_name "BCV Dolar")"
log "ETH: $(row_name Ethereum)"
shot history-today
quit_orvanta

log "a damaged history file: moved aside, a new one started, today's rates on screen"
# A page of the rates' table overwritten: still an SQLite file by its
# header, but PRAGMA quick_check fails.
/usr/bin/python3 - "$history" <<'PY' || fail "could not damage the history file"
import sqlite3, sys
path = sys.argv[1]
db = sqlite3.connect(path)
db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
root = db.execute("SELECT rootpage FROM sqlite_schema WHERE name = 'rates'").fetchone()[0]
page = db.execute("PRAGMA page_size").fetchone()[0]
db.close()
with open(path, "r+b") as f:
    f.seek((root - 1) * page + 8)
    f.write(bytes((i * 37 + 11) % 251 for i in range(page - 8)))
try:
    verdict = sqlite3.connect(path).execute("PRAGMA quick_check").fetchone()[0]
except sqlite3.DatabaseError as e:
    verdict = str(e)
print("quick_check of the damaged file:", verdict.splitlines()[0])
sys.exit(0 if verdict != "ok" else 1)
PY
rm -f "$history-wal" "$history-shm"
start_orvanta "$later"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 20 "the damaged file moved aside" test -f "$history.damaged"
rates_in() { read_tree; [[ "$(row_name "BCV Dolar")" == *"36,50 Bs"* ]]; }
wait_until 20 "today's rates on screen" rates_in
printf '' | xclip -selection clipboard
reader press "Copiar BCV Dolar" || fail "the press action failed"
expect_clipboard "36,50"
wait_until 20 "the new history's rows" has_rows BCV 1
/usr/bin/python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("PRAGMA quick_check").fetchone()[0])' \
  "$history" | grep -qx ok || fail "the new history file does not pass quick_check"
kill -0 "$ORVANTA_PID" || fail "the program ended"
quit_orvanta
log "PASS"
