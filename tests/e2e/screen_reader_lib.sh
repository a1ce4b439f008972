# The accessibility bus for a desktop scenario and the panel's tree as a
# screen reader walks it (screen_reader.py). Sourced after lib.sh, once the
# desktop session runs (start_desktop_session).

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/at-spi.log" 2>&1 &
_pids+=($!)
a11y_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q unix
}
wait_until 15 "the accessibility bus" a11y_bus
# Qt builds its tree only for a screen reader it sees; the scenario's
# reader is a script.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

_screen_reader=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/screen_reader.py
reader() { timeout 60 /usr/bin/python3 "$_screen_reader" "$@"; }
TREE=
read_tree() { TREE=$(reader tree) || fail "could not walk the tree"; }
