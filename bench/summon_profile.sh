#!/usr/bin/env bash
# What a summon computes, in instructions (which the machine's load does not
# move): the program resident under callgrind, collecting only from just
# before each hotkey press until the window is shown and a moment more,
# summoned SUMMONS times and hidden again between them (the hides are not
# counted). The bare window of bench/shell/bare_window.cpp is profiled the
# same way beside it, as the floor. Prints each one's instructions per
# summon and its costliest functions, inclusive, and leaves the callgrind
# files in OUT for callgrind_annotate.
#
# Runs in the desktop scenarios' sandbox (as root), like bench/summon.sh.
#
# Usage: bash bench/summon_profile.sh [BUILD_DIR] [SUMMONS] [OUT] [FUNCTION]
#   (not executable, so that scripts/bench.sh, which runs the figures, leaves
#   this diagnosis out)
#   (defaults: build, 10, BUILD_DIR/summon-profile); with FUNCTION, only
#   what runs inside that function is counted (callgrind's toggle-collect),
#   e.g. 'QWidgetPrivate::syncBackingStore(QRegion const&)', the paint that
#   answers an expose: the first frame of a summon. BUILD_DIR is used as
#   built (targets orvanta, orvanta_fixture_server, orvanta_program_facts);
#   a RelWithDebInfo build names the functions.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
summons=${2:-10}
out=${3:-$build/summon-profile}
focus=${4:-}

if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  mkdir -p "$out"
  g++ -std=c++20 -O2 -g -fPIC -o "$out/bare_window" "$root/bench/shell/bare_window.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets Qt6Network xcb xcb-keysyms)
fi

source "$root/bench/shell/environment.sh"
source "$root/tests/e2e/lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

bare_window() { xdotool search --name '^Bare$' | head -1 | grep .; }

# NAME FINDER KEY COMMAND...: profiles the resident COMMAND, whose window
# FINDER prints, summoned with Ctrl+Alt+KEY.
profile() {
  local name=$1 finder=$2 key=$3 title=$1
  shift 3
  rm -f "$out/callgrind.$name"
  local only=()
  [[ -z $focus ]] || only=(--collect-atstart=no "--toggle-collect=$focus")
  valgrind --tool=callgrind --instr-atstart=no --collect-systime=no "${only[@]}" \
    --callgrind-out-file="$out/callgrind.$name" "$@" >"$WORK/$name.log" 2>&1 &
  local pid=$!
  _pids+=("$pid")
  wait_until 300 "the window of $title" "$finder"
  local window
  window=$("$finder")
  # Settled: the start-up fetch done, the panel drawn once (a start shows
  # it; the bare window shows on its first summon).
  sleep 20
  if is_viewable "$window"; then
    xdotool key --clearmodifiers "ctrl+alt+$key"
    wait_until 60 "'$title' hidden" is_hidden "$window"
  else
    xdotool key --clearmodifiers "ctrl+alt+$key"
    wait_until 60 "'$title' shown" is_viewable "$window"
    sleep 3
    xdotool key --clearmodifiers "ctrl+alt+$key"
    wait_until 60 "'$title' hidden" is_hidden "$window"
  fi
  sleep 3
  local i
  for ((i = 0; i < summons; i++)); do
    callgrind_control -i on "$pid" >/dev/null
    xdotool key --clearmodifiers "ctrl+alt+$key"
    wait_until 60 "'$title' shown" is_viewable "$window"
    # The first frame and whatever the show set off right after it.
    sleep 2
    callgrind_control -i off "$pid" >/dev/null
    xdotool key --clearmodifiers "ctrl+alt+$key"
    wait_until 60 "'$title' hidden" is_hidden "$window"
    sleep 1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  local total
  total=$(callgrind_annotate "$out/callgrind.$name" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  echo
  echo "$name: $((total / summons)) instructions per summon ($summons summons)"
  # sed, not head: it reads to the end, so the annotation never ends on a
  # broken pipe, which would end this script.
  callgrind_annotate --inclusive=yes "$out/callgrind.$name" 2>/dev/null | sed -n '/file:function/,$p' | sed -n 1,45p
}

profile bare bare_window b "$out/bare_window" --resident --key 0x62
profile orvanta launcher_window space "$E2E_ORVANTA"
