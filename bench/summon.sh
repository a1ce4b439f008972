#!/usr/bin/env bash
# Desktop shell figures, side by side with three anchors built here from
# bench/shell/bare_window.cpp: a bare Qt 6 Widgets window; the same window
# fetching the four rate documents over HTTPS on one QNetworkAccessManager
# (the floor for a Qt program that fetches over TLS); and that fetching
# window also drawing the settled panel's texts in the panel's own faces
# (the floor for a Qt program that fetches and shows those texts).
# Figures: summon (hotkey press to window mapped and to first pixels,
# resident process), command (the same summon through a start of
# `orvanta`, as a desktop shortcut makes it, beside the hotkey's, and that
# start's own wall time), cold start (process start to window mapped and to
# first frame, peak RSS), the wake-ups of each program while hidden, and
# rates (cold start to rates on screen, with the last known rates kept or
# not, the services up or down; the program alone, and beside it the
# binary named by $EARLIER if set, e.g. one built from an earlier commit).
#
# All four run in one sandbox, taking turns round by round, under the same
# Xvfb, openbox and trayer, against the same loopback fixture rate services
# (the desktop scenarios' sandbox: private network namespace, as root).
#
# Usage: bench/summon.sh [BUILD_DIR] [ROUNDS] [PARTS]
#   (defaults: build, 25, "summon,command,cold,rates"; PARTS is a comma list)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-25}
parts=,${3:-summon,command,cold,rates},
wants() { [[ $parts == *",$1,"* ]]; }

if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  cmake --build "$build" --target orvanta orvanta_fixture_server orvanta_program_facts >/dev/null
  out=$build/bench-shell
  mkdir -p "$out"
  g++ -std=c++20 -O2 -fPIC -o "$out/bare_window" "$root/bench/shell/bare_window.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets Qt6Network xcb xcb-keysyms)
  g++ -std=c++20 -O2 -o "$out/shell_probe" "$root/bench/shell/shell_probe.cpp" \
    $(pkg-config --cflags --libs xcb xcb-keysyms xcb-xtest)
fi

source "$root/bench/shell/environment.sh"
probe=$build/bench-shell/shell_probe
bare=$build/bench-shell/bare_window

# The sandbox re-runs this script; `source` keeps $0 pointing at it.
source "$root/tests/e2e/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb

median() { sort -n | awk '{v[NR]=$1} END{if (NR%2) print v[(NR+1)/2]; else printf "%.2f\n", (v[NR/2]+v[NR/2+1])/2}'; }
column_median() { awk -v k="$1" '{print $k}' "$2" | median; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)

# Ends a resident program and waits, so that the launcher's single-instance
# lock is gone before the cold starts, which would hand over to it.
stop() {
  kill "$1"
  wait "$1" 2>/dev/null || true
}

# A resident bare window, by title, summoned with Ctrl+Alt and the given
# key (the program holds Ctrl+Alt+Space); its pid in BARE_PID and window in
# BARE.
start_bare() {
  local title=$1
  shift
  "$bare" --resident "$@" &
  BARE_PID=$!
  _pids+=("$BARE_PID")
  wait_until 10 "the window '$title'" xdotool search --name "^$title\$"
  BARE=$(xdotool search --name "^$title\$" | head -1)
}

faces=$build/share/orvanta/fonts/orvanta-text.otc
if wants summon; then
  # The three programs stay resident side by side and take turns, round by
  # round, so that a change in the machine's load falls on all of them.
  log "summon: the three anchors and orvanta in turn ($rounds rounds)"
  start_bare Bare --key 0x62 # Ctrl+Alt+B
  bare_pid=$BARE_PID bare_window=$BARE
  start_bare "Bare fetching" --fetch --key 0x66 # Ctrl+Alt+F
  fetch_pid=$BARE_PID fetch_window=$BARE
  start_bare "Bare texts" --fetch --texts "$faces" --key 0x74 # Ctrl+Alt+T
  texts_pid=$BARE_PID texts_window=$BARE
  start_orvanta
  sleep 2 # the rates arrive and the panel settles
  summon_round() {
    "$probe" summon "$bare_window" 1 0x62 >>"$WORK/summon-bare"
    "$probe" summon "$fetch_window" 1 0x66 >>"$WORK/summon-fetch"
    "$probe" summon "$texts_window" 1 0x74 >>"$WORK/summon-texts"
    "$probe" summon "$LAUNCHER" 1 >>"$WORK/summon-orvanta"
  }

  # The idle windows come after the first round, so that they start at the
  # same time after start-up (and after the start-up fetch) however many
  # rounds follow: what a pooled thread does 30 s after start-up falls in the
  # first window in every run.
  summon_round
  log "idle: the four hidden after one summon each, two windows of 30 s"
  sleep 1
  for later in "" "-later"; do
    "$probe" idle "$bare_pid" 30 >"$WORK/idle$later-bare" &
    idle_pids=($!)
    "$probe" idle "$fetch_pid" 30 >"$WORK/idle$later-fetch" &
    idle_pids+=($!)
    "$probe" idle "$texts_pid" 30 >"$WORK/idle$later-texts" &
    idle_pids+=($!)
    "$probe" idle "$ORVANTA_PID" 30 >"$WORK/idle$later-orvanta" &
    idle_pids+=($!)
    wait "${idle_pids[@]}"
  done
  for ((round = 1; round < rounds; round++)); do summon_round; done
  stop "$bare_pid"
  stop "$fetch_pid"
  stop "$texts_pid"
  stop "$ORVANTA_PID"
fi

# The command path: each round summons the resident program once with its
# hotkey and once by starting `orvanta`, which hands the toggle over, so
# that both meet the same load.
if wants command; then
  log "command: the hotkey and a start of orvanta in turn ($rounds rounds)"
  start_orvanta
  sleep 2 # the rates arrive and the panel settles
  for ((round = 0; round < rounds; round++)); do
    "$probe" summon "$LAUNCHER" 1 >>"$WORK/command-grab"
    "$probe" command "$LAUNCHER" 1 -- "$E2E_ORVANTA" >>"$WORK/command-start"
  done
  stop "$ORVANTA_PID"
fi

if wants cold; then
  log "cold start: the three anchors and orvanta in turn ($rounds rounds)"
  for ((round = 0; round < rounds; round++)); do
    "$probe" cold 1 -- "$bare" >>"$WORK/cold-bare"
    "$probe" cold 1 -- "$bare" --fetch >>"$WORK/cold-fetch"
    "$probe" cold 1 -- "$bare" --fetch --texts "$faces" >>"$WORK/cold-texts"
    "$probe" cold 1 -- "$E2E_ORVANTA" >>"$WORK/cold-orvanta"
  done
fi

# Cold starts until the rates are on screen: with no rates kept and with
# the rates of an earlier run kept; the services up, slow (every answer
# 1.5 s late), then down. The earlier binary, if any, keeps nothing; it is
# timed in the same rounds.
rates_cutoff_ms=3000
if wants rates; then
  cache_file=$XDG_CACHE_HOME/orvanta/rates.json
  kept=$WORK/kept-rates.json
  log "rates: one run online, to keep its rates"
  rm -f "$cache_file"
  start_orvanta
  wait_until 10 "the kept rates" grep -q '"BCV"' "$cache_file"
  stop "$ORVANTA_PID"
  cp "$cache_file" "$kept"
  # NAME KEEP COMMAND...: one cold start, with the kept rates in place or none.
  rates_round() {
    local name=$1 keep=$2
    shift 2
    rm -f "$cache_file"
    [[ $keep == kept ]] && cp "$kept" "$cache_file"
    "$probe" rates 1 "$rates_cutoff_ms" -- "$@" >>"$WORK/rates-$name"
  }
  for services in up slow down; do
    case $services in
      slow)
        jq '.routes |= map_values(. + {headerDelayMs: 1500})' "$E2E_ROUTES" >"$WORK/slow-routes.json"
        restart_fixture_server "$WORK/slow-routes.json" fixture-slow
        ;;
      down)
        kill "$FIXTURE_PID"
        wait_until 10 "the fixture server gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$FIXTURE_PID"
        ;;
    esac
    log "rates: cold starts with the services $services ($rounds rounds)"
    for ((round = 0; round < rounds; round++)); do
      # Nothing kept and the services down: nothing to show, as before.
      [[ $services == down ]] || rates_round "none-$services" none "$E2E_ORVANTA"
      rates_round "kept-$services" kept "$E2E_ORVANTA"
      [[ -z ${EARLIER:-} ]] || rates_round "earlier-$services" none "$EARLIER"
    done
  done
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
# "met" when `a op b`, else "NOT met".
verdict() { awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN{ok = op == "<=" ? a <= b + 1e-9 : a == b; print ok ? "met" : "NOT met"}'; }
row() { printf '%-30s %10s %10s %6s %10s %6s %10s %6s  %s\n' "$@"; }
mb_over() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%+.1f", a - b}'; }
# LABEL FIGURE GOAL: a time figure of the program beside each anchor's, as
# the variables FIGURE_orvanta, FIGURE_bare, FIGURE_fetch, FIGURE_texts.
timed_row() {
  local label=$1 figure=$2 goal=$3 name ours
  local -a cells=()
  ours=${figure}_orvanta
  for name in bare fetch texts; do
    local theirs=${figure}_$name
    cells+=("${!theirs} ms" "$(ratio "${!ours}" "${!theirs}")")
  done
  row "$label" "${!ours} ms" "${cells[@]}" "$goal"
}

echo
echo "Desktop shell, medians of $rounds rounds (Xvfb 1920x1080, openbox, trayer)"
echo "load average at start: $load_start; at the end: $(load)"
if wants summon || wants cold; then
  row "" "orvanta" "bare" "ratio" "fetching" "ratio" "texts" "ratio" "goal"
fi
if wants summon; then
  for name in bare fetch texts orvanta; do
    declare "summon_map_$name=$(column_median 2 "$WORK/summon-$name")"
    declare "summon_px_$name=$(column_median 3 "$WORK/summon-$name")"
    read -r _ _ switches ended <"$WORK/idle-$name"
    declare "wake_$name=$switches" "ended_$name=$ended"
    read -r _ _ switches ended <"$WORK/idle-later-$name"
    declare "wake_later_$name=$switches" "ended_later_$name=$ended"
  done
  read -r _ idle_ticks _ _ <"$WORK/idle-orvanta"
  read -r _ later_ticks _ _ <"$WORK/idle-later-orvanta"
  timed_row "summon: key to mapped" summon_map "none"
  r=$(ratio "$summon_px_orvanta" "$summon_px_bare")
  timed_row "summon: key to first pixels" summon_px "<= 1.15 x bare: $(verdict "$r" "<=" 1.15)"
fi
if wants cold; then
  for name in bare fetch texts orvanta; do
    declare "cold_map_$name=$(column_median 2 "$WORK/cold-$name")"
    declare "cold_px_$name=$(column_median 3 "$WORK/cold-$name")"
    declare "rss_$name=$(column_median 4 "$WORK/cold-$name" | awk '{printf "%.1f", $1 / 1024}')"
  done
  timed_row "cold start: to mapped" cold_map "none"
  r=$(ratio "$cold_px_orvanta" "$cold_px_bare")
  timed_row "cold start: to first frame" cold_px "<= 1.2 x bare: $(verdict "$r" "<=" 1.2)"
  over=$(mb_over "$rss_orvanta" "$rss_fetch")
  row "peak RSS" "$rss_orvanta MB" "$rss_bare MB" "$(mb_over "$rss_orvanta" "$rss_bare")" \
    "$rss_fetch MB" "$over" "$rss_texts MB" "$(mb_over "$rss_orvanta" "$rss_texts")" \
    "<= fetching + 4 MB: $(verdict "$over" "<=" 4)"
fi
if wants summon; then
  row "hidden, first 30 s: wake-ups" "$wake_orvanta ($ended_orvanta)" "$wake_bare ($ended_bare)" "" \
    "$wake_fetch ($ended_fetch)" "" "$wake_texts ($ended_texts)" "" "<= 1: $(verdict "$wake_orvanta" "<=" 1)"
  row "hidden, next 30 s: wake-ups" "$wake_later_orvanta ($ended_later_orvanta)" "$wake_later_bare ($ended_later_bare)" "" \
    "$wake_later_fetch ($ended_later_fetch)" "" "$wake_later_texts ($ended_later_texts)" "" \
    "0: $(verdict "$wake_later_orvanta" "==" 0)"
  echo "orvanta hidden: $idle_ticks CPU ticks in the first 30 s, $later_ticks in the next"
fi
if wants summon || wants cold; then
  echo "ratios: orvanta / anchor; peak RSS columns: MB over the anchor; wake-ups: (of them threads ending)"
fi

if wants command; then
  grab_map=$(column_median 2 "$WORK/command-grab")
  grab_px=$(column_median 3 "$WORK/command-grab")
  start_map=$(column_median 2 "$WORK/command-start")
  start_px=$(column_median 3 "$WORK/command-start")
  # Every start's wall time, the ones that showed and the ones that hid.
  walls=$(awk '{print $4; print $5}' "$WORK/command-start")
  wall=$(median <<<"$walls")
  wall_best=$(sort -n <<<"$walls" | head -1)
  over=$(awk -v a="$start_map" -v b="$grab_map" 'BEGIN{printf "%.2f", a - b}')
  command_row() { printf '%-34s %10s %10s %10s  %s\n' "$@"; }
  echo
  echo "Command path, medians of $rounds rounds: the hotkey, and a start of orvanta (from its spawn)"
  command_row "" "hotkey" "command" "over" "goal"
  command_row "summon: to mapped" "$grab_map ms" "$start_map ms" "$over ms" \
    "<= hotkey + 15 ms: $(verdict "$over" "<=" 15)"
  command_row "summon: to first pixels" "$grab_px ms" "$start_px ms" \
    "$(awk -v a="$start_px" -v b="$grab_px" 'BEGIN{printf "%.2f", a - b}') ms" "none"
  command_row "the start's wall time" "" "$wall ms" "" \
    "<= 15 ms: $(verdict "$wall" "<=" 15) (best $wall_best ms, $(wc -l <<<"$walls") starts)"
fi

if wants rates; then
  # Median of a column over the rounds that reached it, and how many did.
  reached_median() {
    local reached
    reached=$(awk -v k="$1" '$k >= 0' "$2" | wc -l)
    if ((reached > 0)); then
      printf '%s ms (%d/%d)' "$(awk -v k="$1" '$k >= 0 {print $k}' "$2" | median)" "$reached" "$(wc -l <"$2")"
    else
      printf 'never (0/%d)' "$(wc -l <"$2")"
    fi
  }
  # Rounds whose rates showed in the frame that first showed the panel's
  # text: a later frame is at least one frame of the fade (about 16 ms)
  # later; within 4 ms is the same poll of the screen or the next.
  same_frame() { awk '$4 >= 0 && $4 - $3 <= 4' "$1" | wc -l; }
  rates_row() { printf '%-38s %12s %12s %20s  %s\n' "$@"; }
  echo
  echo "Cold start to rates on screen, medians (rounds that reached it / rounds); cut off at $rates_cutoff_ms ms"
  rates_row "" "first frame" "panel text" "rates on screen" "rates in the panel text's first frame"
  for case in {none,kept,earlier}-{up,slow,down}; do
    file=$WORK/rates-$case
    [[ -s $file ]] || continue
    who=${case%-*}
    case $who in
      none) label="orvanta, nothing kept" ;;
      kept) label="orvanta, rates kept" ;;
      earlier) label="earlier binary" ;;
    esac
    label+=", services ${case#*-}"
    goal=""
    [[ $case == kept-* ]] && goal=" (goal: every round)"
    rates_row "$label" "$(column_median 2 "$file") ms" "$(column_median 3 "$file") ms" "$(reached_median 4 "$file")" \
      "$(same_frame "$file") of $(wc -l <"$file")$goal"
  done
fi
