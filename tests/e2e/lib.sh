# Shared steps of the desktop scenarios; sourced by each scenario script.
#
# A scenario runs the real binary in a private network namespace (loopback
# only) and mount namespace, where /etc/hosts sends the rate services'
# names to 127.0.0.1 and /etc/ssl/certs holds only a test CA made here, so
# the unmodified binary fetches its rates from the fixture server and can
# reach nothing else. Xvfb, openbox and trayer run in there too.
#
# Needs root (for the namespaces and port 443) and these variables, which
# CMake sets: E2E_ORVANTA, E2E_FIXTURE_SERVER, E2E_GRAB_HOTKEY, E2E_ROUTES,
# E2E_PROGRAM_FACTS. E2E_SCREENSHOTS, if set, names a folder for screenshots
# of the run.

set -euo pipefail

# What the program says of itself, written at build time by
# tools/program_facts.cpp: ORVANTA_APP_ID, ORVANTA_WINDOW_WIDTH and _HEIGHT,
# ORVANTA_SOURCE_HOSTS and _PATHS, ORVANTA_RETRY_INCOMPLETE_AFTER_S, and
# where the panel's rows and controls lie (PANEL_*).
# shellcheck source=/dev/null
source "${E2E_PROGRAM_FACTS:?names the program facts file the build writes}"

# The desktop a scenario runs on is its own: the runner's session (a GNOME
# or Wayland one) would choose other hotkey paths for the program. A
# scenario that plays such a session sets these again.
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE WAYLAND_DISPLAY

# What a scenario exits with when it cannot run here; CMake gives it to
# ctest as the tests' SKIP_RETURN_CODE.
readonly E2E_SKIPPED=77

# Re-runs the calling script inside fresh namespaces, once. A user without
# root cannot make them: the scenario is skipped, not failed.
enter_sandbox() {
  if [[ -z "${ORVANTA_E2E_INSIDE:-}" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
      echo "skipped: needs root (network and mount namespaces, port 443); run the tests as root to include it"
      exit "$E2E_SKIPPED"
    fi
    exec env ORVANTA_E2E_INSIDE=1 unshare --net --mount --propagation private bash "$0" "$@"
  fi
}

log() { printf '[%s] %s\n' "$(date +%T.%3N)" "$*"; }
fail() {
  log "FAIL: $*"
  if [[ -n "${XVFB_PID:-}" ]] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "--- Xvfb (pid $XVFB_PID) is no longer running"
  fi
  # What the desktop's own programs said, if anything: a stalled window
  # manager or tray host explains most waits that run out.
  local said
  for said in xvfb openbox trayer; do
    if [[ -s "${WORK:-/nonexistent}/$said.log" ]]; then
      echo "--- $said.log (last lines)"
      tail -n 15 "$WORK/$said.log"
    fi
  done
  shot "failure-$(basename "$0" .sh)" || true
  exit 1
}

# Polls a command every 0.1 s until it succeeds (status 0); status 1 once
# `seconds` pass or, if `pid` is not empty, once that process has ended.
_poll() {
  local seconds=$1 pid=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [[ -z $pid ]] || kill -0 "$pid" 2>/dev/null || return 1
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Polls a command until it succeeds; the scenario fails if `seconds` pass.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  _poll "$seconds" "" "$@" || fail "timed out after ${seconds}s waiting for: $what"
}

_pids=()
# Steps run first when the scenario ends, while what they need still runs
# (see portal_lib.sh's session bus).
_cleanup_steps=()
_cleanup() {
  local pid step
  for step in "${_cleanup_steps[@]}"; do "$step" || true; done
  for ((i = ${#_pids[@]} - 1; i >= 0; i--)); do
    pid=${_pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "${WORK:-}" ]]; then
    if [[ -n "${E2E_KEEP:-}" ]]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
  fi
}

# Makes the test CA and the services' certificate, the private hosts file
# and trust store, and starts the fixture server.
setup_network() {
  ip link set lo up
  WORK=$(mktemp -d /tmp/orvanta-e2e.XXXXXX)
  trap _cleanup EXIT
  mkdir -p "$WORK/pki" "$WORK/certs" "$WORK/home/.config" "$WORK/run"
  chmod 700 "$WORK/run"

  local pki=$WORK/pki
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvanta e2e test CA" \
    -keyout "$pki/ca.key" -out "$pki/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  local hosts_san
  hosts_san=$(printf 'DNS:%s,' "${ORVANTA_SOURCE_HOSTS[@]}")
  openssl req -newkey rsa:2048 -nodes -subj "/CN=${ORVANTA_SOURCE_HOSTS[0]}" \
    -keyout "$pki/leaf.key" -out "$pki/leaf.csr" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "${hosts_san%,}" >"$pki/leaf.ext"
  openssl x509 -req -in "$pki/leaf.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -days 2 -extfile "$pki/leaf.ext" -out "$pki/leaf.pem" 2>/dev/null

  # Qt's OpenSSL backend reads the hashed directory (<hash>.0) and the
  # Debian bundle; give it both, holding only our CA.
  cp "$pki/ca.pem" "$WORK/certs/orvanta-e2e-ca.pem"
  ln -s orvanta-e2e-ca.pem "$WORK/certs/$(openssl x509 -hash -noout -in "$pki/ca.pem").0"
  cp "$pki/ca.pem" "$WORK/certs/ca-certificates.crt"
  mount --bind "$WORK/certs" /etc/ssl/certs

  printf '127.0.0.1 localhost %s\n::1 localhost\n' "${ORVANTA_SOURCE_HOSTS[*]}" >"$WORK/hosts"
  mount --bind "$WORK/hosts" /etc/hosts

  expect_every_source_routed "$E2E_ROUTES"
  "$E2E_FIXTURE_SERVER" --listen 127.0.0.1:443 --cert "$pki/leaf.pem" --key "$pki/leaf.key" \
    --routes "$E2E_ROUTES" >"$WORK/fixture.log" 2>&1 &
  FIXTURE_PID=$!
  _pids+=($!)
  wait_until 10 "the fixture server" grep -q "listening on" "$WORK/fixture.log"
}

# A route file must answer every path the program asks, or a scenario would
# test a source the program no longer has, or miss one it gained.
expect_every_source_routed() {
  local path
  for path in "${ORVANTA_SOURCE_PATHS[@]}"; do
    jq -e --arg path "$path" '.routes | has($path)' "$1" >/dev/null ||
      fail "$1 has no route for $path, which the program asks"
  done
}

# A route file where every source the program asks answers `status`.
write_routes_answering() {
  local status=$1 file=$2
  jq -n --argjson status "$status" '{routes: ($ARGS.positional | map({key: ., value: {status: $status}}) | from_entries)}' \
    --args "${ORVANTA_SOURCE_PATHS[@]}" >"$file"
}

# Starts Xvfb (1920 × 1080, on a display it picks), openbox and a tray host
# whose 40 px strut at the bottom (or at the `top`, if asked) leaves a
# 1920 × 1040 work area.
#
# The X sockets live in a folder private to this sandbox. A display-picking
# X server started in another network namespace (another scenario, another
# user's test run) takes the same first number as ours, since its abstract
# socket cannot collide with ours: it replaces our socket file in the shared
# /tmp/.X11-unix and deletes it when it ends, and a client that falls back
# to the file then finds a stranger or nothing.
setup_desktop() {
  local edge=${1:-bottom} workarea="0, 0, 1920, 1040"
  [[ $edge == top ]] && workarea="0, 40, 1920, 1040"
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777,size=1m orvanta-x11 /tmp/.X11-unix
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  _pids+=($!)
  wait_until 10 "Xvfb" grep -q '^[0-9][0-9]*$' "$WORK/display"
  export DISPLAY=":$(head -1 "$WORK/display")"
  log "X display $DISPLAY"
  wait_until 10 "Xvfb to take clients" xdpyinfo

  # Openbox names itself early but sets the work area only once it is
  # ready to manage windows; on a busy machine that can take seconds. One
  # that gives up at start is started again, twice at most.
  local try
  for try in 1 2 3; do
    openbox --sm-disable >>"$WORK/openbox.log" 2>&1 &
    OPENBOX_PID=$!
    _pids+=($!)
    if _poll 60 "$OPENBOX_PID" bash -c 'xprop -root _NET_WORKAREA | grep -q "1920, 1080"'; then
      break
    fi
    kill -0 "$OPENBOX_PID" 2>/dev/null && fail "timed out after 60s waiting for: openbox"
    ((try < 3)) || fail "openbox ended at start three times"
    log "openbox ended at start; starting it again. It said:"
    tail -n 5 "$WORK/openbox.log"
    ls -la /tmp/.X11-unix
    xdpyinfo >/dev/null 2>&1 && echo "the display still takes clients" || echo "the display takes no clients"
    sleep 0.5
  done

  trayer --edge "$edge" --align right --widthtype pixel --width 160 --height 40 --heighttype pixel \
    --SetDockType true --SetPartialStrut true --expand false --transparent false --tint 0x2a2a2e \
    >"$WORK/trayer.log" 2>&1 &
  _pids+=($!)
  wait_until 30 "the tray host's work area" bash -c 'xprop -root _NET_WORKAREA | grep -q "$1"' _ "$workarea"
}

ORVANTA_PID=
# Starts the program (or the given copy of it) with this run's home; every
# restart keeps it. It gets no session bus unless E2E_DBUS names one.
start_orvanta() {
  local binary=${1:-$E2E_ORVANTA}
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
    DBUS_SESSION_BUS_ADDRESS="${E2E_DBUS:-disabled:}" QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
    "$binary" >>"$WORK/orvanta.log" 2>&1 &
  ORVANTA_PID=$!
  _pids+=("$ORVANTA_PID")
  wait_until 30 "the launcher window" launcher_window
  LAUNCHER=$(launcher_window)
  log "orvanta pid $ORVANTA_PID, launcher window $LAUNCHER"
}

# Waits for the program to end and checks its exit status.
expect_exit_status() {
  local expected=$1 deadline=$((SECONDS + 10)) status=0
  while kill -0 "$ORVANTA_PID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "orvanta still running 10 s after quitting"
    sleep 0.1
  done
  wait "$ORVANTA_PID" || status=$?
  [[ $status -eq $expected ]] || fail "orvanta exited with $status, expected $expected"
  log "orvanta exited with status $status"
}

# The top-level window titled "Orvanta" of the launcher's size, as a
# decimal id.
launcher_window() {
  local id
  for id in $(xdotool search --name '^Orvanta$' 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "Width: $ORVANTA_WINDOW_WIDTH\$" &&
      xwininfo -id "$id" | grep -q "Height: $ORVANTA_WINDOW_HEIGHT\$"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_hidden() { ! is_viewable "$1"; }

window_position() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}'
}

# Where the launcher goes when centred in the scenarios' work area, as
# "X,Y": 1920 × 1040 below a tray host at the `top`, else above it.
centred_launcher_position() {
  local top=0
  [[ ${1:-bottom} == top ]] && top=40
  echo "$(((1920 - ORVANTA_WINDOW_WIDTH) / 2)),$((top + (1040 - ORVANTA_WINDOW_HEIGHT) / 2))"
}

# The middle of a panel row, from the launcher's top: the row of currency
# `code` in the panel's first list (its default base), with the hotkey
# hint above the rows (`hint`) or without it (`plain`).
row_y() {
  local code=$1 i
  for i in "${!PANEL_ROW_CODES[@]}"; do
    if [[ ${PANEL_ROW_CODES[i]} == "$code" ]]; then
      if [[ $2 == hint ]]; then echo "${PANEL_ROW_Y_WITH_HINT[i]}"; else echo "${PANEL_ROW_Y[i]}"; fi
      return 0
    fi
  done
  fail "the panel has no $code row: ${PANEL_ROW_CODES[*]}"
}

click_in_launcher() {
  local x y
  read -r x y < <(window_position "$LAUNCHER" | tr ',' ' ')
  xdotool mousemove $((x + $1)) $((y + $2)) click 1
}

active_window() { printf '%d\n' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')"; }
is_active() { [[ "$(active_window)" == "$1" && "$(xdotool getwindowfocus)" == "$1" ]]; }
is_not_active() { ! is_active "$1"; }

# The program's windows other than the launcher, by their class, as
# "DEPTH HEX_ID" lines: depth 1 is a child of the root (a pop-up such as
# the tray menu), deeper ones were reparented into another client (the
# XEmbed tray icon). Their titles do not tell them apart: Qt names them
# after the application as it is named when each is made.
other_windows() {
  xwininfo -root -tree | awk -v class="(\"orvanta\" \"$ORVANTA_APP_ID\")" \
    -v launcher=" ${ORVANTA_WINDOW_WIDTH}x${ORVANTA_WINDOW_HEIGHT}+" \
    'index($0, class) && !index($0, launcher) { match($0, /^ */); print (RLENGTH - 2) / 3, $1 }'
}

# The program's XEmbed icons inside the tray host, as hex ids; the first of
# them, failing when there is none; how many there are.
tray_icons() { other_windows | awk '$1 > 1 {print $2}'; }
tray_icon() { tray_icons | head -1 | grep .; }
tray_icon_count() { tray_icons | grep -c . || true; }

click_tray() {
  local button=$1 icon
  icon=$(tray_icon) || fail "no tray icon"
  local w h
  w=$(xwininfo -id "$icon" | awk '/Width:/{print $2}')
  h=$(xwininfo -id "$icon" | awk '/Height:/{print $2}')
  xdotool mousemove --window "$icon" $((w / 2)) $((h / 2)) click "$button"
}

# The tray menu: a mapped top-level window of the program other than the
# launcher. Qt names its pop-ups only through _NET_WM_NAME, which xdotool
# does not search, so the window tree is read instead.
tray_menu() {
  local id
  for id in $(other_windows | awk '$1 == 1 {print $2}'); do
    if is_viewable "$id"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Opens the tray menu and chooses its last entry, "Salir". A click that
# opens no menu within 5 s is made once more, and the log says so: under a
# full test run one was seen to open nothing, once, in a scenario whose
# program had started a second before (its XEmbed icon just embedded).
choose_quit_from_tray() {
  click_tray 3
  if ! _poll 5 "" tray_menu; then
    log "no tray menu 5 s after the right click: clicking again"
    click_tray 3
  fi
  wait_until 10 "the tray menu" tray_menu
  local menu x y w h
  menu=$(tray_menu)
  read -r x y < <(window_position "$menu" | tr ',' ' ')
  w=$(xwininfo -id "$menu" | awk '/Width:/{print $2}')
  h=$(xwininfo -id "$menu" | awk '/Height:/{print $2}')
  shot tray-menu
  xdotool mousemove $((x + w / 2)) $((y + h - 12)) click 1
}

# A small window of another program, to take the focus away by clicking it.
OTHER_PID=
start_other_window() {
  xmessage -geometry 320x90+40+40 -name otra "otra ventana" >/dev/null 2>&1 &
  OTHER_PID=$!
  _pids+=("$OTHER_PID")
  wait_until 10 "the other window" xdotool search --onlyvisible --name '^otra$'
  OTHER=$(xdotool search --onlyvisible --name '^otra$' | head -1)
}
click_other_window() { xdotool mousemove 120 80 click 1; }

press_hotkey() { xdotool key --clearmodifiers ctrl+alt+space; }

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
expect_clipboard() {
  local expected=$1
  wait_until 10 "clipboard to read '$expected'" bash -c '[[ "$(xclip -selection clipboard -o 2>/dev/null)" == "$1" ]]' _ "$expected"
}

shot() {
  [[ -n "${E2E_SCREENSHOTS:-}" ]] || return 0
  mkdir -p "$E2E_SCREENSHOTS"
  import -window root "$E2E_SCREENSHOTS/e2e-$1.png" 2>/dev/null || true
}

# Holds Ctrl+Alt+Space down for `seconds`, as a user resting on the keys.
hold_hotkey() {
  xdotool keydown ctrl+alt+space
  sleep "$1"
  xdotool keyup ctrl+alt+space
}

# Records the window's map and unmap events into a file from now on.
watch_map_state() {
  local window=$1 file=$2
  xev -id "$window" -event structure >"$file" 2>&1 &
  _pids+=($!)
  # xev prints nothing until an event comes; a moment lets it select them.
  sleep 0.5
}

# How many times the recorded window went from shown to hidden or back.
map_state_changes() {
  grep -oE '^(MapNotify|UnmapNotify)' "$1" | uniq | wc -l
}

# Replaces the fixture server with one serving another route file; its
# requests go to a log of their own, returned in FIXTURE_LOG.
FIXTURE_LOG=
restart_fixture_server() {
  local routes=$1 name=${2:-fixture-2}
  kill "$FIXTURE_PID" 2>/dev/null || true
  wait_until 10 "the old fixture server gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$FIXTURE_PID"
  FIXTURE_LOG=$WORK/$name.log
  expect_every_source_routed "$routes"
  "$E2E_FIXTURE_SERVER" --listen 127.0.0.1:443 --cert "$WORK/pki/leaf.pem" --key "$WORK/pki/leaf.key" \
    --routes "$routes" >"$FIXTURE_LOG" 2>&1 &
  FIXTURE_PID=$!
  _pids+=($!)
  wait_until 10 "the new fixture server" grep -q "listening on" "$FIXTURE_LOG"
}
