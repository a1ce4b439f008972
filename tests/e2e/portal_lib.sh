# Steps shared by the scenarios of the desktop portal's shortcut; sourced
# after lib.sh.

# A session bus of this run's own, inside the sandbox; the program gets it
# through E2E_DBUS. It starts no service on demand: with the machine's
# service files, a call to a portal that is not there would start the
# installed one, which then holds the name the fake portal needs.
start_session_bus() {
  cat >"$WORK/bus.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
  dbus-daemon --config-file="$WORK/bus.conf" --nofork --print-address=5 \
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
