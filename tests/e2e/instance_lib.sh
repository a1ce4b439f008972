# Steps shared by the scenarios of later starts; sourced after lib.sh.

# Starts the program once more with this run's home plus the given
# environment (NAME=value ...) and waits up to 10 s for it to end. Sets
# AGAIN_STATUS and AGAIN_MS, its exit status and how long it ran. Given
# the program's path, what follows it is its command line.
start_again() {
  local started pid status=0 deadline=$((SECONDS + 10)) environment=()
  while (($# > 0)) && [[ $1 != "$E2E_ORVANTA" ]]; do
    environment+=("$1")
    shift
  done
  (($# > 0)) || set -- "$E2E_ORVANTA"
  started=$(date +%s%N)
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" "${environment[@]}" \
    "$@" >>"$WORK/orvanta.log" 2>&1 &
  pid=$!
  _pids+=("$pid")
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "a later start still running after 10 s"
    sleep 0.02
  done
  wait "$pid" || status=$?
  AGAIN_MS=$((($(date +%s%N) - started) / 1000000))
  AGAIN_STATUS=$status
}

# The program's processes of this run (others may run on the machine),
# one pid a line.
our_instances() {
  local pid
  for pid in $(pgrep -x orvanta); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$WORK/run"; then
      echo "$pid"
    fi
  done
}
instance_count() { our_instances | grep -c . || true; }

# The launcher windows (shown or not), as decimal ids: the windows titled
# "Orvanta" other than the tray icon (which may bear that title too) and
# pop-ups such as the tray menu. A window never shown need not have its
# size yet, so the size does not tell.
launcher_windows() {
  local icons id
  icons=$(tray_icons | xargs -r printf '%d\n')
  for id in $(xdotool search --name '^Orvanta$' 2>/dev/null | grep -vxF -f <(echo "$icons")); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: no' && echo "$id"
  done
  return 0
}
# How many launcher windows the display holds; the tray icons are counted
# by tray_icon_count.
launcher_count() { launcher_windows | grep -c . || true; }
one_tray_icon() { [[ $(tray_icon_count) == 1 ]]; }

# Exactly one program, one launcher window and one tray icon, once the
# display has settled.
expect_one_instance() {
  wait_until 10 "a single tray icon" one_tray_icon
  local n
  n=$(instance_count)
  [[ $n == 1 ]] || fail "$n processes run: $(our_instances | tr '\n' ' ')"
  n=$(launcher_count)
  [[ $n == 1 ]] || fail "$n launcher windows"
  n=$(tray_icon_count)
  [[ $n == 1 ]] || fail "$n tray icons"
}

startup_id_of() { xprop -id "$1" _NET_STARTUP_ID 2>/dev/null | sed -n 's/^_NET_STARTUP_ID(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# Starts the program (or the given copy) as the login entry does, with only
# its tray icon: its window exists but is never mapped, so it is found by
# its title once the icon is there.
start_orvanta_hidden() {
  local binary=${1:-$E2E_ORVANTA}
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    "$binary" >>"$WORK/orvanta.log" 2>&1 &
  ORVANTA_PID=$!
  _pids+=("$ORVANTA_PID")
  wait_until 30 "the tray icon" tray_icon
  LAUNCHER=$(launcher_windows | head -1)
  [[ -n $LAUNCHER ]] || fail "no launcher window"
  log "orvanta pid $ORVANTA_PID, launcher window $LAUNCHER (hidden)"
}
