# Steps shared by the scenarios of the desktop portal's shortcut; sourced
# after lib.sh.

# A session bus of this run's own, inside the sandbox; the program gets it
# through E2E_DBUS. It starts no service unless asked for the `desktop`'s:
# then, as a desktop's session bus does, it starts the installed portals
# and the like when their names are first called.
start_session_bus() {
  local config=(--config-file="$(dirname "$0")/stand_in_bus.conf")
  [[ ${1:-} == desktop ]] && config=(--session)
  dbus-daemon "${config[@]}" --nofork --address="unix:path=$WORK/run/bus" --print-address=5 \
    5>"$WORK/bus-address" >"$WORK/dbus.log" 2>&1 &
  _pids+=($!)
  wait_until 10 "the session bus" grep -q unix "$WORK/bus-address"
  E2E_DBUS=$(head -1 "$WORK/bus-address")
  export DBUS_SESSION_BUS_ADDRESS=$E2E_DBUS
}

# Starts the fake portal with the given options (see fake_portal.py); it
# logs what it is asked into PORTAL_LOG.
PORTAL_LOG=
PORTAL_PID=
start_fake_portal() {
  PORTAL_LOG=$WORK/portal-$((${#_pids[@]})).log
  # Debian's own interpreter, which has python3-dbus and python3-gi.
  /usr/bin/python3 "$(dirname "$0")/fake_portal.py" --log "$PORTAL_LOG" "$@" >>"$WORK/portal.err" 2>&1 &
  PORTAL_PID=$!
  _pids+=("$PORTAL_PID")
  wait_until 10 "the fake portal" grep -q '^ready' "$PORTAL_LOG"
}

# Gives the fake portal an order (Activate, ActivateWithToken,
# ChangeTrigger, Vanish) with string arguments.
portal_order() {
  local method=$1 argument
  shift
  local arguments=()
  for argument in "$@"; do arguments+=("string:$argument"); done
  dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop "ve.orvanta.FakePortal.$method" "${arguments[@]}" >/dev/null
}

portal_logged() { grep -q "$1" "$PORTAL_LOG"; }
