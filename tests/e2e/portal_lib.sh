# Steps shared by the scenarios that run on a session bus of their own (the
# desktop portal's shortcut, the status tray item, the screen reader);
# sourced after lib.sh.

# The opening of a scenario over a desktop's session, once in the sandbox:
# the network and the X server, a home of this run's own, which the
# services the bus starts read too, and the session bus, started as
# start_session_bus is with the same argument.
start_desktop_session() {
  setup_network
  setup_desktop
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
  start_session_bus "$@"
}

# A session bus of this run's own, inside the sandbox; the program gets it
# through E2E_DBUS. It starts no service unless asked for the `desktop`'s:
# then, as a desktop's session bus does, it starts the installed portals
# and the like when their names are first called.
#
# The services it starts inherit its environment. Those built on Qt (the
# KDE portal, kglobalaccel) must draw on this run's X display as in a
# desktop's session, whatever platform the tests' runner chose for itself:
# under ctest's QT_QPA_PLATFORM=offscreen kglobalaccel finds no key-grabbing
# plugin, binds the key in name only and never hears it pressed.
start_session_bus() {
  local config=(--config-file="$(dirname "$0")/stand_in_bus.conf")
  if [[ ${1:-} == desktop ]]; then
    config=(--session)
    _cleanup_steps+=(_end_bus_services)
  fi
  env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    dbus-daemon "${config[@]}" --nofork --address="unix:path=$WORK/run/bus" --print-address=5 \
    5>"$WORK/bus-address" >"$WORK/dbus.log" 2>&1 &
  _pids+=($!)
  wait_until 10 "the session bus" grep -q unix "$WORK/bus-address"
  E2E_DBUS=$(head -1 "$WORK/bus-address")
  export DBUS_SESSION_BUS_ADDRESS=$E2E_DBUS
}

# Ends the services the desktop's bus started, before the bus and the X
# server go. They are no children of this script, and one that outlives
# both (Qt's, when it has no display to lose) would keep writing into this
# run's home after it is removed.
_end_bus_services() {
  local name pid pids=()
  for name in $(dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null | grep -o '":[0-9.]*"' | tr -d '"'); do
    pid=$(dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null |
      awk '/uint32/ {print $2}')
    # This script's own children end in _cleanup, which also reaps them.
    [[ -n $pid && " ${_pids[*]} " != *" $pid "* ]] && pids+=("$pid")
  done
  ((${#pids[@]})) || return 0
  kill "${pids[@]}" 2>/dev/null || true
  _poll 5 "" bash -c 'for pid; do kill -0 "$pid" 2>/dev/null && exit 1; done; exit 0' _ "${pids[@]}" ||
    kill -KILL "${pids[@]}" 2>/dev/null || true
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
