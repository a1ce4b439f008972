#!/usr/bin/env bash
# Desktop shell figures, side by side with a bare Qt 6 Widgets window built
# here: summon (hotkey press to window mapped and to first pixels, resident
# process), cold start (process start to window mapped and to first frame,
# peak RSS) and an idle check of the hidden program.
#
# Runs under Xvfb + openbox + trayer in the desktop scenarios' sandbox
# (loopback-only network namespace, fixture rate services), as root.
#
# Usage: bench/summon.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 25)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-25}

if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  cmake --build "$build" --target orvanta orvanta_fixture_server >/dev/null
  out=$build/bench-shell
  mkdir -p "$out"
  g++ -std=c++20 -O2 -fPIC -o "$out/bare_window" "$root/bench/shell/bare_window.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets xcb xcb-keysyms)
  g++ -std=c++20 -O2 -o "$out/shell_probe" "$root/bench/shell/shell_probe.cpp" \
    $(pkg-config --cflags --libs xcb xcb-keysyms xcb-xtest)
fi

export E2E_ORVANTA=$build/src/orvanta
export E2E_FIXTURE_SERVER=$build/tests/data/orvanta_fixture_server
export E2E_ROUTES=$root/tests/e2e/routes.json
export E2E_GRAB_HOTKEY=/bin/false
probe=$build/bench-shell/shell_probe
bare=$build/bench-shell/bare_window

# The sandbox re-runs this script; `source` keeps $0 pointing at it.
source "$root/tests/e2e/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb

median() { sort -n | awk '{v[NR]=$1} END{if (NR%2) print v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2}'; }
column_median() { awk -v k="$1" '{print $k}' "$2" | median; }

log "summon: bare resident window ($rounds rounds)"
"$bare" --resident &
bare_pid=$!
_pids+=("$bare_pid")
wait_until 10 "the bare window to exist" xdotool search --name '^Bare$'
"$probe" summon "$(xdotool search --name '^Bare$' | head -1)" "$rounds" >"$WORK/summon-bare"
kill "$bare_pid"

log "summon: orvanta ($rounds rounds)"
start_orvanta
sleep 2 # the rates arrive and the panel settles
"$probe" summon "$LAUNCHER" "$rounds" >"$WORK/summon-orvanta"

log "idle: orvanta hidden, two windows of 30 s"
press_hotkey
wait_until 10 "the launcher hidden" is_hidden "$LAUNCHER"
sleep 1
"$probe" idle "$ORVANTA_PID" 30 >"$WORK/idle"
"$probe" idle "$ORVANTA_PID" 30 >"$WORK/idle-later"
kill "$ORVANTA_PID"

log "cold start: bare window and orvanta ($rounds rounds each)"
"$probe" cold "$rounds" -- "$bare" >"$WORK/cold-bare"
"$probe" cold "$rounds" -- "$E2E_ORVANTA" >"$WORK/cold-orvanta"

sb_map=$(column_median 2 "$WORK/summon-bare") sb_px=$(column_median 3 "$WORK/summon-bare")
so_map=$(column_median 2 "$WORK/summon-orvanta") so_px=$(column_median 3 "$WORK/summon-orvanta")
cb_map=$(column_median 2 "$WORK/cold-bare") cb_px=$(column_median 3 "$WORK/cold-bare")
co_map=$(column_median 2 "$WORK/cold-orvanta") co_px=$(column_median 3 "$WORK/cold-orvanta")
cb_rss=$(column_median 4 "$WORK/cold-bare") co_rss=$(column_median 4 "$WORK/cold-orvanta")
read -r _ idle_ticks idle_switches idle_ended <"$WORK/idle"
read -r _ later_ticks later_switches later_ended <"$WORK/idle-later"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }

echo
echo "Desktop shell, medians of $rounds rounds (Xvfb 1920x1080, openbox, trayer)"
printf '%-34s %10s %10s %8s  %s\n' "" "orvanta" "bare Qt" "ratio" "goal"
printf '%-34s %8.2f ms %7.2f ms %8s  %s\n' "summon: key to mapped" "$so_map" "$sb_map" "$(ratio "$so_map" "$sb_map")" "<= 1.5"
printf '%-34s %8.2f ms %7.2f ms %8s  %s\n' "summon: key to first pixels" "$so_px" "$sb_px" "$(ratio "$so_px" "$sb_px")" "<= 1.2"
printf '%-34s %8.2f ms %7.2f ms %8s  %s\n' "cold start: to mapped" "$co_map" "$cb_map" "$(ratio "$co_map" "$cb_map")" "<= 1.3"
printf '%-34s %8.2f ms %7.2f ms %8s  %s\n' "cold start: to first frame" "$co_px" "$cb_px" "$(ratio "$co_px" "$cb_px")" "<= 1.3"
printf '%-34s %8.1f MB %7.1f MB %+7.1f MB  %s\n' "peak RSS" "$(awk -v k="$co_rss" 'BEGIN{print k/1024}')" \
  "$(awk -v k="$cb_rss" 'BEGIN{print k/1024}')" "$(awk -v a="$co_rss" -v b="$cb_rss" 'BEGIN{print (a-b)/1024}')" "<= +6 MB"
printf '%-34s %s CPU ticks, %s wake-ups (%s of them threads ending)  (goal: 0, 0)\n' "hidden, first 30 s" \
  "$idle_ticks" "$idle_switches" "$idle_ended"
printf '%-34s %s CPU ticks, %s wake-ups (%s of them threads ending)  (goal: 0, 0)\n' "hidden, next 30 s" \
  "$later_ticks" "$later_switches" "$later_ended"
