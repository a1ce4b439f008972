#!/usr/bin/env bash
# Under a StatusNotifierItem host (xfce4-panel's status tray) the tray item
# reads "Orvanta" as its title and id, while every window keeps the class
# the desktop entry names.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/portal_lib.sh"
enter_sandbox "$@"
# The tray host and the accessibility bus start their helpers on demand,
# as on a desktop's session bus; the panel's settings service, started by
# the bus, reads this run's home.
start_desktop_session desktop

# One panel holding only the status tray, so that the panel starts without
# asking how to set itself up.
channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$channel"
cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML

watcher() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "string:$1" 2>/dev/null
}
xfce4-panel --disable-wm-check >"$WORK/xfce4-panel.log" 2>&1 &
_pids+=($!)
wait_until 30 "the status tray host" bash -c "$(declare -f watcher); watcher IsStatusNotifierHostRegistered | grep -q 'boolean true'"

start_orvanta
item_of() { watcher RegisteredStatusNotifierItems | grep -o '"[^"]*"' | tr -d '"' | grep .; }
wait_until 15 "the tray item registered" item_of
item=$(item_of | head -1)
log "tray item $item"
service=${item%%/*}
path=/${item#*/}
[[ $path == /"$item" || $path == / ]] && path=/StatusNotifierItem

property() {
  dbus-send --session --print-reply --dest="$service" "$path" org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierItem "string:$1" | awk -F'"' '/string/ {print $2}'
}
title=$(property Title)
id=$(property Id)
log "Title '$title', Id '$id'"
[[ $title == Orvanta ]] || fail "the tray item's title reads '$title'"
[[ $id == Orvanta ]] || fail "the tray item's id reads '$id'"

log "the launcher keeps the desktop entry's class"
class=$(xprop -id "$LAUNCHER" WM_CLASS)
[[ $class == *'"orvanta", "ve.orvanta.Orvanta"'* ]] || fail "the launcher's class is $class"
log "PASS"
