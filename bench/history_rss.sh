#!/usr/bin/env bash
# Peak RSS (VmHWM, as the cold-start figure reads it) of the program with
# its history in use, beside the same program whose history cannot be used
# (a directory stands at the file's path, so SQLite is never loaded and
# nothing is written), and beside that program again with no history
# routes served (404), which is the program as it was before its history
# but for an idle thread: started cold, the rates fetched, the whole
# history lists (about three years of business days each, as the rate
# service serves them) fetched and, in the first case, recorded and looked
# up; read once the lists have been asked for and a second more has
# passed. The first two take turns round by round, then the third runs its
# rounds, in the desktop scenarios' sandbox (private network namespace,
# loopback fixture services, as root). With SMAPS_DIR set, the last
# round's /proc/PID/smaps of each case is kept there.
#
# Usage: bench/history_rss.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-7}

if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  cmake --build "$build" --target orvanta orvanta_fixture_server orvanta_program_facts >/dev/null
fi

source "$root/bench/shell/environment.sh"
source "$root/tests/e2e/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The history routes: one entry per weekday for 1,100 days back.
routes=$WORK/history-routes.json
python3 - "$E2E_ROUTES" "$routes" <<'PY'
import datetime, json, sys
routes = json.load(open(sys.argv[1]))
today = datetime.date.today()
days = [today - datetime.timedelta(days=n) for n in range(1100, -1, -1)]
days = [d for d in days if d.weekday() < 5]
def listing(fuente, base):
    return {"headers": {"Content-Type": "application/json; charset=utf-8"},
            "bodyJson": [{"fuente": fuente, "compra": None, "venta": None,
                          "promedio": round(base + i * 0.05, 2), "fecha": d.isoformat()}
                         for i, d in enumerate(days)]}
routes["routes"]["/v1/historicos/dolares/oficial"] = listing("oficial", 20)
routes["routes"]["/v1/historicos/euros/oficial"] = listing("oficial", 22)
routes["routes"]["/v1/historicos/dolares/paralelo"] = listing("paralelo", 25)
json.dump(routes, open(sys.argv[2], "w"))
PY
restart_fixture_server "$routes" fixture-history

data_home=$HOME/.local/share
history=$data_home/orvanta/history.sqlite
lists_served() { [[ $(grep -c "/v1/historicos/euros/oficial" "$FIXTURE_LOG" || true) -ge $1 ]]; }
served=0
# CASE: one cold start; prints its VmHWM and its RssAnon then, in kB.
round() {
  local case=$1
  rm -rf "$data_home/orvanta" "$XDG_CACHE_HOME/orvanta"
  mkdir -p "$data_home/orvanta"
  [[ $case == used ]] || mkdir -p "$history"
  "$E2E_ORVANTA" >>"$WORK/orvanta.log" 2>&1 &
  local pid=$!
  served=$((served + 1))
  wait_until 20 "the history lists served" lists_served "$served"
  if [[ $case == used ]]; then
    wait_until 20 "the lists recorded" bash -c \
      "python3 -c 'import sqlite3,sys; n=sqlite3.connect(sys.argv[1]).execute(\"SELECT count(*) FROM rates\").fetchone()[0]; sys.exit(n < 500)' '$history'"
  fi
  sleep 1
  awk '/^VmHWM:/ {hwm = $2} /^RssAnon:/ {anon = $2} END {print hwm, anon}' "/proc/$pid/status"
  [[ -z ${SMAPS_DIR:-} ]] || cp "/proc/$pid/smaps" "$SMAPS_DIR/smaps-$case"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

median() { sort -n | awk '{v[NR]=$1} END{if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }
# The median of column K of FILE.
column_median() { awk -v k="$1" '{print $k}' "$2" | median; }
for ((i = 0; i < rounds; i++)); do
  round used >>"$WORK/rss-used"
  round unusable >>"$WORK/rss-unusable"
done
restart_fixture_server "$E2E_ROUTES" fixture-no-history
served=0
for ((i = 0; i < rounds; i++)); do round none >>"$WORK/rss-none"; done
used=$(column_median 1 "$WORK/rss-used")
unusable=$(column_median 1 "$WORK/rss-unusable")
none=$(column_median 1 "$WORK/rss-none")
anon_used=$(column_median 2 "$WORK/rss-used")
anon_unusable=$(column_median 2 "$WORK/rss-unusable")
anon_none=$(column_median 2 "$WORK/rss-none")
echo "load at start: $load_start; at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "peak RSS (VmHWM), median of $rounds cold starts:"
awk -v u="$used" -v n="$unusable" -v z="$none" 'BEGIN{
  printf "  history in use                      %7.2f MB\n", u / 1024
  printf "  history unusable                    %7.2f MB (in use %+.2f MB)\n", n / 1024, (u - n) / 1024
  printf "  history unusable, no history routes %7.2f MB (in use %+.2f MB)\n", z / 1024, (u - z) / 1024 }'
echo "the anonymous share (RssAnon) at the same moment, medians:"
awk -v u="$anon_used" -v n="$anon_unusable" -v z="$anon_none" 'BEGIN{
  printf "  history in use                      %7.2f MB\n", u / 1024
  printf "  history unusable                    %7.2f MB (in use %+.2f MB)\n", n / 1024, (u - n) / 1024
  printf "  history unusable, no history routes %7.2f MB (in use %+.2f MB)\n", z / 1024, (u - z) / 1024 }'
echo "rounds (VmHWM RssAnon, kB):"
echo "  in use:    $(tr '\n' ',' <"$WORK/rss-used")"
echo "  unusable:  $(tr '\n' ',' <"$WORK/rss-unusable")"
echo "  no routes: $(tr '\n' ',' <"$WORK/rss-none")"
