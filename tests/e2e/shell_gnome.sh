#!/usr/bin/env bash
# A Wayland session on a real headless GNOME Shell 43, as Debian 12 ships
# it: no shortcuts portal, so the program makes GNOME's custom shortcut,
# once, and gsd-media-keys runs `orvanta` on the key, which hands over to
# the running program. With a Wayland window focused the key shows the
# panel and hides it again, typed keys reach the panel, and a user's own
# shortcut on the same keys is left alone.
#
# Everything runs in namespaces of its own: network (loopback and the
# fixture server only), mounts (a private /tmp, the KDE portal backend
# hidden, as on a GNOME desktop) and processes (whatever the desktop
# started ends with the scenario).
source "$(dirname "$0")/lib.sh"
if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: needs root (network, mount and process namespaces, port 443); run the tests as root to include it"
    exit "$E2E_SKIPPED"
  fi
  exec env ORVANTA_E2E_INSIDE=1 unshare --net --mount --propagation private --pid --fork --kill-child --mount-proc \
    bash "$0" "$@"
fi
source "$(dirname "$0")/portal_lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

# A /tmp of this run's own: mutter wants its X socket folder with mode
# 1777, and XWayland takes the first display without a lock file, :10
# here, which no other X server of the machine can hold in this namespace.
# The project and its build may live in /tmp themselves (a checkout or a
# CI folder there): those folders are seen again at their own paths,
# through the covered /tmp still open as a file descriptor (a path that
# mount must take as it is, not resolve to the new /tmp).
exec {host_tmp}</tmp
mount -t tmpfs -o mode=1777 orvanta-gnome-tmp /tmp
for path in "$HERE" "$E2E_ORVANTA" "$E2E_FIXTURE_SERVER" "$E2E_ROUTES" "$E2E_PROGRAM_FACTS" "${E2E_SCREENSHOTS:-}"; do
  [[ $path == /tmp/?* ]] || continue
  top=${path#/tmp/}
  top=${top%%/*}
  [[ -e /tmp/$top ]] && continue
  mkdir "/tmp/$top"
  mount --no-canonicalize --bind "/proc/$$/fd/$host_tmp/$top" "/tmp/$top"
done
exec {host_tmp}<&-
mkdir -m 1777 /tmp/.X11-unix
for n in 0 1 2 3 4 5 6 7 8 9; do echo 0 >"/tmp/.X$n-lock"; done
setup_network

# The portal backends a GNOME desktop has: with the KDE one installed
# beside GNOME's, the portal frontend would serve its shortcuts.
portals=/usr/share/xdg-desktop-portal/portals
mkdir "$WORK/portals"
for portal in "$portals"/*.portal; do
  [[ $(basename "$portal") == kde.portal ]] || cp "$portal" "$WORK/portals/"
done
mount --bind "$WORK/portals" "$portals"

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome GSETTINGS_BACKEND=dconf
export WAYLAND_DISPLAY=orvanta-wayland DISPLAY=:10
start_session_bus desktop
# The shell wants a system bus too; the session's serves.
export DBUS_SYSTEM_BUS_ADDRESS=$E2E_DBUS

# `orvanta` as gsd-media-keys runs it: found on its PATH.
mkdir "$WORK/bin"
ln -s "$E2E_ORVANTA" "$WORK/bin/orvanta"
export PATH=$WORK/bin:$PATH

shell_owns() {
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
xwayland_auth() { compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -1 | grep .; }

# The shell, then the settings daemon's media keys, which turn the custom
# shortcuts into the shell's key grabs; stopped in the reverse order before
# the bus goes.
SHELL_PID=
MEDIA_KEYS_PID=
start_gnome() {
  gnome-shell --headless --wayland --wayland-display="$WAYLAND_DISPLAY" --virtual-monitor 1280x800 \
    >"$WORK/gnome-shell.log" 2>&1 &
  SHELL_PID=$!
  _pids+=("$SHELL_PID")
  _cleanup_steps+=(stop_gnome)
  wait_until 60 "GNOME Shell on the bus" shell_owns org.gnome.Shell
  wait_until 30 "mutter's remote desktop" shell_owns org.gnome.Mutter.RemoteDesktop
  wait_until 30 "the XWayland authority file" xwayland_auth
  XAUTHORITY=$(xwayland_auth)
  export XAUTHORITY
  wait_until 30 "XWayland to take clients" xdpyinfo
  /usr/libexec/gsd-media-keys >"$WORK/gsd-media-keys.log" 2>&1 &
  MEDIA_KEYS_PID=$!
  _pids+=("$MEDIA_KEYS_PID")
  wait_until 30 "gsd-media-keys on the bus" shell_owns org.gnome.SettingsDaemon.MediaKeys
}
stop_gnome() {
  local pid
  for pid in $MEDIA_KEYS_PID $SHELL_PID; do
    kill "$pid" 2>/dev/null || true
    _poll 10 "" bash -c '! kill -0 "$1" 2>/dev/null' _ "$pid" || kill -KILL "$pid" 2>/dev/null || true
  done
}

# The keyboard: gnome_keys.py, holding one remote-desktop session for the
# whole run, takes its orders from a FIFO this script keeps open.
KEYS_SENT=0
start_keyboard() {
  mkfifo "$WORK/keys.fifo"
  /usr/bin/python3 "$HERE/gnome_keys.py" --orders "$WORK/keys.fifo" --log "$WORK/keys.log" \
    >>"$WORK/keys.err" 2>&1 &
  _pids+=($!)
  exec {KEYS_FD}>"$WORK/keys.fifo"
  wait_until 30 "the remote-desktop keyboard" grep -q '^ready' "$WORK/keys.log"
}
# Sends one order (see gnome_keys.py) and waits until it is typed.
keys_order() {
  echo "$*" >&"$KEYS_FD"
  KEYS_SENT=$((KEYS_SENT + 1))
  wait_until 30 "the keyboard to send: $*" grep -q "^sent $KEYS_SENT\$" "$WORK/keys.log"
  ! grep -q '^error' "$WORK/keys.log" || fail "the keyboard could not send: $(grep '^error' "$WORK/keys.log")"
}
# Any combination, in gnome_keys.py's names: "ctrl+alt+space", "super+k".
press() { keys_order keys "$1"; }

# A Wayland window of another program, which takes the focus when shown.
start_wayland_window() {
  env -u DISPLAY GDK_BACKEND=wayland /usr/bin/python3 "$HERE/wayland_window.py" --log "$WORK/window.log" \
    >>"$WORK/window.err" 2>&1 &
  _pids+=($!)
  wait_until 30 "the Wayland window focused" grep -q '^focus in' "$WORK/window.log"
}
# The Wayland window holds the keyboard focus: its last focus event is a
# focus in.
wayland_window_focused() { [[ $(grep '^focus' "$WORK/window.log" | tail -1) == "focus in" ]]; }

custom_list() { dconf read /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings; }
entry_key() { dconf read "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/$1/$2"; }
# How many listed entries run `orvanta`.
orvanta_entries() {
  local path count=0
  for path in $(custom_list | grep -o "'[^']*'" | tr -d "'"); do
    [[ $(dconf read "${path}command") == "'orvanta'" ]] && count=$((count + 1))
  done
  echo "$count"
}

# The panel's hint banner, as a picture of its key cap and of the whole.
banner_shot() {
  import -window "$LAUNCHER" -crop "${ORVANTA_WINDOW_WIDTH}x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+$PANEL_HINT_TOP" \
    +repage "$WORK/banner-$1.png"
  convert "$WORK/banner-$1.png" -crop "140x$((PANEL_HINT_BOTTOM - PANEL_HINT_TOP))+0+0" +repage "$WORK/keys-$1.png"
  # XWayland draws no root window to take a screenshot of: the banner is
  # this scenario's picture.
  if [[ -n "${E2E_SCREENSHOTS:-}" ]]; then
    mkdir -p "$E2E_SCREENSHOTS"
    cp "$WORK/banner-$1.png" "$E2E_SCREENSHOTS/e2e-gnome-banner-$1.png"
  fi
}
same() { [[ $(compare -metric AE "$WORK/$1" "$WORK/$2" null: 2>&1 | cut -d' ' -f1) == 0 ]]; }

# The program ends as a session's end would end it: GNOME 43 shows no
# tray icon, and so no "Salir".
stop_orvanta() {
  kill "$ORVANTA_PID" 2>/dev/null || true
  _poll 10 "" bash -c '! kill -0 "$1" 2>/dev/null' _ "$ORVANTA_PID" || fail "orvanta still running 10 s after SIGTERM"
  wait "$ORVANTA_PID" 2>/dev/null || true
}

# The toggle by the key, seen from the focused Wayland window: shows the
# panel over it, then hides it, with `keys` ("ctrl+alt+space").
expect_key_toggles() {
  local keys=$1
  wait_until 10 "the Wayland window focused" wayland_window_focused
  press "$keys"
  wait_until 15 "the launcher shown by $keys over the Wayland window" is_viewable "$LAUNCHER"
  sleep 0.5
  press "$keys"
  wait_until 15 "the launcher hidden by $keys" is_hidden "$LAUNCHER"
  wait_until 10 "the focus back in the Wayland window" wayland_window_focused
}

# Another key chosen for the panel: without a tray on GNOME 43, through
# `orvanta --hotkey`, which hands the keys to the running program as the
# panel's own choice does. Orvanta's entry (and only it) then holds
# <Control><Alt>k, that key toggles the panel, and Ctrl+Alt+Space no longer
# does.
# `orvanta --hotkey KEYS`, in the environment the program runs in.
choose_key() {
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
    DBUS_SESSION_BUS_ADDRESS="${E2E_DBUS:-disabled:}" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    "$E2E_ORVANTA" --hotkey "$1" >>"$WORK/orvanta.log" 2>&1 || fail "orvanta --hotkey $1 failed"
}

expect_chosen_key_moves_the_entry() {
  log "another key chosen moves Orvanta's own entry, and the new key works"
  choose_key "Ctrl+Alt+K"
  wait_until 15 "the entry moved to Ctrl+Alt+K" \
    bash -c '[[ $(dconf read /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/binding) == "'"'<Control><Alt>k'"'" ]]'
  [[ $(custom_list) == "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']" ]] ||
    fail "the custom shortcuts are $(custom_list)"
  # The running program shows the panel with the outcome of the choice.
  if is_viewable "$LAUNCHER"; then
    press escape
    wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
  fi
  wait_until 10 "the Wayland window focused" wayland_window_focused
  # gsd-media-keys takes the new key a moment after the change.
  local deadline=$((SECONDS + 15))
  until is_viewable "$LAUNCHER"; do
    ((SECONDS < deadline)) || fail "Ctrl+Alt+K, the chosen key, did not show the panel"
    press ctrl+alt+k
    _poll 2 "" is_viewable "$LAUNCHER" || true
  done
  press ctrl+alt+k
  wait_until 15 "the launcher hidden by Ctrl+Alt+K" is_hidden "$LAUNCHER"
  wait_until 10 "the Wayland window focused" wayland_window_focused
  press ctrl+alt+space
  sleep 2
  is_viewable "$LAUNCHER" && fail "Ctrl+Alt+Space still shows the panel after Ctrl+Alt+K was chosen"
  # Back to the key the panel comes with, which the program keeps for the
  # next start and the scenario's last part expects.
  choose_key "Ctrl+Alt+Space"
  wait_until 15 "the entry moved back to Ctrl+Alt+Space" \
    bash -c '[[ $(dconf read /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/binding) == "'"'<Control><Alt>space'"'" ]]'
  if is_viewable "$LAUNCHER"; then
    press escape
    wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
  fi
  return 0
}

log "GNOME Shell, headless"
start_gnome
start_keyboard
# The shell starts in the Overview.
press escape
start_wayland_window

log "a first start makes the custom shortcut, once"
start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
wait_until 15 "the entry listed" bash -c '[[ $(dconf read /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings) == *custom0/* ]]'
[[ $(custom_list) == "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']" ]] ||
  fail "the custom shortcuts are $(custom_list)"
[[ $(entry_key custom0 name) == "'Orvanta'" ]] || fail "the entry is named $(entry_key custom0 name)"
[[ $(entry_key custom0 command) == "'orvanta'" ]] || fail "the entry runs $(entry_key custom0 command)"
[[ $(entry_key custom0 binding) == "'<Control><Alt>space'" ]] || fail "the entry binds $(entry_key custom0 binding)"
sleep 1
banner_shot bound
shot gnome-first-start

log "Esc gives the focus back to the Wayland window"
press escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"

log "with the Wayland window focused, Ctrl+Alt+Space shows the panel and hides it again"
expect_key_toggles ctrl+alt+space

log "typed keys reach the panel, and Enter copies the result"
press ctrl+alt+space
wait_until 15 "the launcher shown by Ctrl+Alt+Space" is_viewable "$LAUNCHER"
printf '' | xclip -selection clipboard
keys_order type "100 + 980"
press return
expect_clipboard "1.080,00"
grep -q '^text .' "$WORK/window.log" && fail "typed keys reached the Wayland window: $(grep '^text' "$WORK/window.log")"

log "a second start adds no second entry"
stop_orvanta
start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
sleep 2
[[ $(orvanta_entries) == 1 ]] || fail "$(orvanta_entries) entries run orvanta: $(custom_list)"
press escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
expect_key_toggles ctrl+alt+space

log "a key given to the entry in GNOME's settings works, and the hint names it, without a restart"
dconf write /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/binding "'<Control><Alt>o'"
wait_until 10 "the Wayland window focused" wayland_window_focused
# gsd-media-keys takes the new key a moment after the change.
deadline=$((SECONDS + 15))
until is_viewable "$LAUNCHER"; do
  ((SECONDS < deadline)) || fail "Ctrl+Alt+O, the entry's new key, did not show the panel"
  press ctrl+alt+o
  _poll 2 "" is_viewable "$LAUNCHER" || true
done
sleep 1
banner_shot changed
same keys-changed.png keys-bound.png && fail "the hint still names Ctrl + Alt + Espacio"
press ctrl+alt+o
wait_until 15 "the launcher hidden by Ctrl+Alt+O" is_hidden "$LAUNCHER"
dconf write /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/binding "'<Control><Alt>space'"
sleep 1

expect_chosen_key_moves_the_entry
stop_orvanta

log "a user's own shortcut on Ctrl+Alt+Space is left alone, and the hint says the key is taken"
dconf reset -f /org/gnome/settings-daemon/plugins/media-keys/
user_entry=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
dconf write "${user_entry}name" "'Mi atajo'"
dconf write "${user_entry}command" "'touch $WORK/users-shortcut-ran'"
dconf write "${user_entry}binding" "'<Control><Alt>space'"
dconf write /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings "['$user_entry']"
before=$(dconf dump /org/gnome/settings-daemon/plugins/media-keys/)
start_orvanta
wait_until 10 "the launcher mapped" is_viewable "$LAUNCHER"
sleep 2
[[ $(dconf dump /org/gnome/settings-daemon/plugins/media-keys/) == "$before" ]] ||
  fail "the custom shortcuts changed: $(dconf dump /org/gnome/settings-daemon/plugins/media-keys/)"
banner_shot held
same keys-held.png keys-bound.png || fail "the held key's hint does not name Ctrl + Alt + Espacio as the bound one did"
same banner-held.png banner-bound.png && fail "the hint does not say the key is taken"
press escape
wait_until 10 "the launcher hidden by Esc" is_hidden "$LAUNCHER"
wait_until 10 "the Wayland window focused" wayland_window_focused
press ctrl+alt+space
wait_until 15 "the user's shortcut run by Ctrl+Alt+Space" test -e "$WORK/users-shortcut-ran"
sleep 1
is_hidden "$LAUNCHER" || fail "Ctrl+Alt+Space, the user's shortcut, showed the panel"
stop_orvanta

[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"
log "PASS"
