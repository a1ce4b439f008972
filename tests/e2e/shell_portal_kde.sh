#!/usr/bin/env bash
# A Wayland session on KDE Plasma 5.27 as Debian 12 ships it: the real
# xdg-desktop-portal, its KDE backend and kglobalaccel5, started by the
# session bus on first use. The panel's toggle must really be bound there,
# under the program's name, without the BindShortcuts call that opens
# System Settings on every start, in this run and the next.
source "$(dirname "$0")/lib.sh"
enter_sandbox "$@"
source "$(dirname "$0")/portal_lib.sh"
setup_network
setup_desktop
# What the desktop's services see: their settings (kglobalshortcutsrc)
# stay in this run's home.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run XDG_CURRENT_DESKTOP=KDE
start_session_bus desktop
# The program's own session type only: the desktop's services run as on
# X11, where kglobalaccel grabs the keys it binds.
export XDG_SESSION_TYPE=wayland

# Every call to the portal's shortcuts interface, as the program makes it.
dbus-monitor --session "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'" \
  >"$WORK/monitor.log" 2>&1 &
_pids+=($!)
sleep 0.5

components() {
  dbus-send --session --print-reply --reply-timeout=5000 --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.allComponents 2>/dev/null
}
held_by_orvanta() { components | grep -q '"/component/Orvanta"'; }

log "the session brings the shortcut; kglobalaccel holds it under the program's name"
start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 30 "kglobalaccel to hold the program's component" held_by_orvanta
# kglobalaccel writes its record a moment after it takes the component.
recorded() { grep -q 'toggle=Ctrl+Alt+Space,' "$XDG_CONFIG_HOME/kglobalshortcutsrc" 2>/dev/null; }
_poll 10 "" recorded ||
  fail "kglobalaccel's record: $(cat "$XDG_CONFIG_HOME/kglobalshortcutsrc" 2>&1)"
wait_until 10 "the session created" grep -q 'member=CreateSession' "$WORK/monitor.log"
# Whatever the program still had to ask would have been asked by now.
sleep 2
grep -q 'member=BindShortcuts' "$WORK/monitor.log" && fail "BindShortcuts was called, which opens System Settings"
grep -q '"shortcuts"' "$WORK/monitor.log" || fail "CreateSession carried no shortcuts"

log "Ctrl+Alt+Space, through kglobalaccel and the portal, hides the panel and shows it again"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
press_hotkey
wait_until 10 "the launcher hidden by the portal's Ctrl+Alt+Space" is_hidden "$LAUNCHER"
# Pressed again a moment later, as a person would.
sleep 0.5
press_hotkey
wait_until 10 "the launcher shown by the portal's Ctrl+Alt+Space" is_viewable "$LAUNCHER"
shot portal-kde
choose_quit_from_tray
expect_exit_status 0

log "the next start finds its key in kglobalaccel's record and again binds nothing more"
start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
wait_until 30 "the second session created" bash -c '[[ $(grep -c member=CreateSession "$1") -eq 2 ]]' _ \
  "$WORK/monitor.log"
sleep 2
grep -q 'member=BindShortcuts' "$WORK/monitor.log" && fail "BindShortcuts was called on the next start"
press_hotkey
wait_until 10 "the launcher hidden by Ctrl+Alt+Space on the next start" is_hidden "$LAUNCHER"
choose_quit_from_tray
expect_exit_status 0
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"
log "PASS"

