#!/usr/bin/env bash
# A crash leaves its socket and lock file behind; the next start recovers
# them and becomes the instance. Starts at the same moment end with
# exactly one instance.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/instance_lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop
start_orvanta
wait_until 10 "the tray icon" tray_icon

log "kill -9 leaves a stale socket behind"
kill -9 "$ORVANTA_PID"
expect_exit_status 137
socket=$(ls "$WORK"/run/orvanta-*.socket 2>/dev/null) || fail "no socket file in the runtime folder"
[[ -S $socket ]] || fail "$socket is no socket"
wait_until 10 "the dead program's tray icon gone" bash -c '! xwininfo -root -tree | grep -qF "(\"orvanta\" \"$1\")"' _ "$ORVANTA_APP_ID"

log "the next start comes up normally"
start_orvanta
wait_until 10 "the tray icon after the crash" tray_icon
wait_until 10 "the launcher shown after the crash" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused after the crash" is_active "$LAUNCHER"
expect_one_instance

log "and takes requests: a later start toggles it"
start_again
((AGAIN_STATUS == 0)) || fail "the later start exited with $AGAIN_STATUS"
wait_until 10 "the launcher hidden by the later start" is_hidden "$LAUNCHER"
expect_one_instance
kill -9 "$ORVANTA_PID"
expect_exit_status 137

# Each round starts two copies at once with no instance running; the one
# that wins the lock runs on, the other hands over to it and ends with 0.
for round in 1 2 3; do
  log "round $round: two starts at the same moment"
  pids=()
  for copy in a b; do
    env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
      DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" \
      "$E2E_ORVANTA" >>"$WORK/orvanta.log" 2>&1 &
    pids+=($!)
    _pids+=($!)
  done
  # One of them ends by itself.
  deadline=$((SECONDS + 10))
  while kill -0 "${pids[0]}" 2>/dev/null && kill -0 "${pids[1]}" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "both starts still running after 10 s"
    sleep 0.05
  done
  if kill -0 "${pids[0]}" 2>/dev/null; then survivor=${pids[0]} ended=${pids[1]}; else survivor=${pids[1]} ended=${pids[0]}; fi
  status=0
  wait "$ended" || status=$?
  ((status == 0)) || fail "the start that handed over exited with $status"
  wait_until 10 "the survivor's tray icon" tray_icon
  expect_one_instance
  [[ $(our_instances) == "$survivor" ]] || fail "the running process is not the survivor"
  sleep 0.5
  kill -0 "$survivor" 2>/dev/null || fail "the survivor ended"
  ORVANTA_PID=$survivor
  kill -9 "$ORVANTA_PID"
  expect_exit_status 137
done
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"
log "PASS"
