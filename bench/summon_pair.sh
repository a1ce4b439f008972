#!/usr/bin/env bash
# Two builds of the program summoned in turn, beside the bare window, in one
# sandbox: the summon figure of bench/summon.sh for a change, with the
# machine's load falling on both alike. The earlier build stays resident on
# Ctrl+Alt+K (set with its own --hotkey), the later one on Ctrl+Alt+Space;
# each has a home of its own. Prints the medians of each and their ratios
# to the bare window.
#
# Usage: bash bench/summon_pair.sh EARLIER_BUILD LATER_BUILD [ROUNDS]
#   Both are used as built (src/orvanta and its program library); the
#   later one also gives the fixture server and the program's facts, and
#   bench/summon.sh must have built the anchors into LATER_BUILD/bench-shell.
#   (not executable, like bench/summon_profile.sh: a diagnosis, not a figure
#   that scripts/bench.sh reports)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
earlier=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
rounds=${3:-15}

source "$root/bench/shell/environment.sh"
probe=$build/bench-shell/shell_probe
bare=$build/bench-shell/bare_window

source "$root/tests/e2e/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb

median() { sort -n | awk '{v[NR]=$1} END{if (NR%2) print v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2}'; }
column_median() { awk -v k="$1" '{print $k}' "$2" | median; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)

# NAME BINARY ARGS...: runs BINARY with a home of NAME's own.
in_home() {
  local name=$1
  shift
  mkdir -p "$WORK/$name/.config" "$WORK/$name/run"
  chmod 700 "$WORK/$name/run"
  env HOME="$WORK/$name" XDG_CONFIG_HOME="$WORK/$name/.config" XDG_CACHE_HOME="$WORK/$name/.cache" \
    XDG_RUNTIME_DIR="$WORK/$name/run" "$@"
}

windows() { xdotool search --name '^Orvanta$' 2>/dev/null | sort; }

# NAME BINARY: starts it and prints its window once it is there.
start_build() {
  local name=$1 binary=$2 before
  before=$(windows || true)
  in_home "$name" "$binary" >>"$WORK/$name.log" 2>&1 &
  _pids+=($!)
  wait_until 30 "the window of $name" bash -c '[[ -n $(comm -13 <(echo "$1") <(xdotool search --name "^Orvanta\$" | sort)) ]]' _ "$before"
  comm -13 <(echo "$before") <(windows) | head -1
}

"$bare" --resident --key 0x62 &
_pids+=($!)
wait_until 10 "the bare window" xdotool search --name '^Bare$'
bare_window=$(xdotool search --name '^Bare$' | head -1)

earlier_window=$(start_build earlier "$earlier/src/orvanta")
in_home earlier "$earlier/src/orvanta" --hotkey "Ctrl+Alt+K" >>"$WORK/earlier.log" 2>&1
later_window=$(start_build later "$build/src/orvanta")
sleep 3 # the rates arrive and both panels settle
log "bare $bare_window, earlier $earlier_window (Ctrl+Alt+K), later $later_window; $rounds rounds"

for ((round = 0; round < rounds; round++)); do
  "$probe" summon "$bare_window" 1 0x62 >>"$WORK/summon-bare"
  "$probe" summon "$earlier_window" 1 0x6b >>"$WORK/summon-earlier"
  "$probe" summon "$later_window" 1 >>"$WORK/summon-later"
done

echo
echo "Summon, medians of $rounds rounds; load average at start: $load_start; at the end: $(load)"
printf '%-10s %16s %22s\n' "" "key to mapped" "key to first pixels"
for name in bare earlier later; do
  mapped=$(column_median 2 "$WORK/summon-$name")
  pixels=$(column_median 3 "$WORK/summon-$name")
  bare_mapped=$(column_median 2 "$WORK/summon-bare")
  bare_pixels=$(column_median 3 "$WORK/summon-bare")
  printf '%-10s %8s ms %5.2fx %12s ms %5.2fx\n' "$name" "$mapped" "$(echo "$mapped / $bare_mapped" | bc -l)" \
    "$pixels" "$(echo "$pixels / $bare_pixels" | bc -l)"
done
