#!/usr/bin/env bash
# No growth: the real program, driven from outside as a person would drive
# it, must not keep more memory the longer it runs. Types KEYS keystrokes
# into the shown panel, then hides and summons it CYCLES times (hiding in
# turn by the hotkey, by Escape and by copying a result with Enter), and
# compares the process's VmRSS at the end of each with VmRSS after the
# first 100 of each (bench/shell/shell_probe.cpp, mode churn).
#
# Runs in the desktop scenarios' sandbox (private network namespace with
# the loopback fixture rate services, Xvfb + openbox + trayer), as root.
#
# Usage: bench/growth.sh [BUILD_DIR] [--check] [--keys N] [--cycles N]
#   (defaults: build, 10000 keys, 1000 cycles). Exits 1 with --check when
#   a growth is over the 1 MB goal; otherwise only prints.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
args=("$@")
check=0 keys=10000 cycles=1000
while (($#)); do
  case $1 in
    --check) check=1 ;;
    --keys) keys=$2 && shift ;;
    --cycles) cycles=$2 && shift ;;
    *) build=$1 ;;
  esac
  shift
done
build=$(cd "$build" && pwd)
((keys >= 100 && cycles >= 100)) || { echo "growth.sh: at least 100 keys and 100 cycles" >&2; exit 2; }

if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  cmake --build "$build" --target orvanta orvanta_fixture_server orvanta_program_facts >/dev/null
  mkdir -p "$build/bench-shell"
  g++ -std=c++20 -O2 -o "$build/bench-shell/shell_probe" "$root/bench/shell/shell_probe.cpp" \
    $(pkg-config --cflags --libs xcb xcb-keysyms xcb-xtest)
fi

source "$root/bench/shell/environment.sh"

# The sandbox re-runs this script; `source` keeps $0 pointing at it.
source "$root/tests/e2e/lib.sh"
enter_sandbox "${args[@]}"
setup_network
setup_desktop

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
start_orvanta
sleep 2 # the rates arrive and the panel settles
log "typing $keys keystrokes, then $cycles hide/summon cycles"
"$build/bench-shell/shell_probe" churn "$ORVANTA_PID" "$LAUNCHER" "$keys" "$cycles" >"$WORK/churn"
log "done"

# rss keys|cycles COUNT VMRSS_KB RSSANON_KB
rss() { awk -v w="$1" -v n="$2" -v k="$3" '$2 == w && $3 == n {print $k}' "$WORK/churn"; }
mb() { awk -v kb="$1" 'BEGIN{printf "%.2f", kb / 1024}'; }
growth() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%+.2f", (b - a) / 1024}'; }
failed=0
verdict() {
  if awk -v g="$1" 'BEGIN{exit !(g <= 1.0)}'; then echo "met"; else echo "NOT met"; fi
}

k0=$(rss keys 100 4) k1=$(rss keys "$keys" 4) c0=$(rss cycles 100 4) c1=$(rss cycles "$cycles" 4)
ka0=$(rss keys 100 5) ka1=$(rss keys "$keys" 5) ca0=$(rss cycles 100 5) ca1=$(rss cycles "$cycles" 5)
g_keys=$(growth "$k0" "$k1") g_cycles=$(growth "$c0" "$c1") g_all=$(growth "$k0" "$c1")
v_keys=$(verdict "$g_keys") v_cycles=$(verdict "$g_cycles") v_all=$(verdict "$g_all")
[[ $v_keys$v_cycles$v_all == metmetmet ]] || failed=1

echo
echo "No growth: orvanta's resident memory, $keys keystrokes then $cycles hide/summon cycles"
echo "load average at start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %10s %10s %10s  %s\n' "" "VmRSS" "of it anon" "growth" "goal"
printf '%-30s %7s MB %7s MB\n' "after 100 keystrokes" "$(mb "$k0")" "$(mb "$ka0")"
printf '%-30s %7s MB %7s MB %7s MB  <= 1 MB: %s\n' "after $keys keystrokes" "$(mb "$k1")" "$(mb "$ka1")" "$g_keys" "$v_keys"
printf '%-30s %7s MB %7s MB\n' "after 100 cycles" "$(mb "$c0")" "$(mb "$ca0")"
printf '%-30s %7s MB %7s MB %7s MB  <= 1 MB: %s\n' "after $cycles cycles" "$(mb "$c1")" "$(mb "$ca1")" "$g_cycles" "$v_cycles"
printf '%-30s %21s %7s MB  <= 1 MB: %s\n' "the end against 100 keystrokes" "" "$g_all" "$v_all"
awk -v k0="$k0" -v k1="$k1" -v c0="$c0" -v c1="$c1" -v keys="$keys" -v cycles="$cycles" 'BEGIN{
  printf "rate past the first 100: %+.1f KB per 1,000 keystrokes, %+.1f KB per 1,000 cycles\n",
    (k1 - k0) * 1000 / (keys - 100), (c1 - c0) * 1000 / (cycles - 100) }'
read -r _ hk_window hk_focus esc_window esc_focus enter_window enter_focus < <(grep '^missed' "$WORK/churn")
echo "summons tried again (no window within 3 s / window without the focus within 3 s), after a hide by"
echo "  the hotkey: $hk_window / $hk_focus; Escape: $esc_window / $esc_focus; Enter: $enter_window / $enter_focus"

if ((check && failed)); then exit 1; fi
exit 0
