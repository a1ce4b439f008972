#!/usr/bin/env bash
# A later start hands over to the running program and ends at once: the
# panel toggles as with the hotkey, the launcher's activation token goes on
# the window it shows, and one process and one tray icon remain.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/instance_lib.sh"
enter_sandbox "$@"
setup_network
setup_desktop
start_other_window
start_orvanta
wait_until 10 "the tray icon" tray_icon
wait_until 10 "the launcher focused" is_active "$LAUNCHER"

log "a second start hides the shown panel and exits 0 within a second"
start_again
((AGAIN_STATUS == 0)) || fail "the second start exited with $AGAIN_STATUS"
((AGAIN_MS < 1000)) || fail "the second start took ${AGAIN_MS} ms"
log "the second start ended in ${AGAIN_MS} ms"
wait_until 10 "the launcher hidden by the second start" is_hidden "$LAUNCHER"
expect_one_instance
[[ $(startup_id_of "$LAUNCHER") == "" ]] || fail "a startup id stayed on the hidden window"

log "a third start, from a launcher with a startup id, shows it centred and focused"
token="e2e-launcher-42-host-orvanta-0_TIME$(date +%s)"
start_again DESKTOP_STARTUP_ID="$token"
((AGAIN_STATUS == 0)) || fail "the third start exited with $AGAIN_STATUS"
wait_until 10 "the launcher shown by the third start" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused by the third start" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "shown at $(window_position "$LAUNCHER")"
[[ $(startup_id_of "$LAUNCHER") == "$token" ]] || fail "window startup id '$(startup_id_of "$LAUNCHER")', not '$token'"
expect_one_instance
shot handover-shown

log "that show was a summon: a focus loss hides it again"
click_other_window
wait_until 10 "the launcher hidden by the focus loss" is_hidden "$LAUNCHER"
[[ $(startup_id_of "$LAUNCHER") == "" ]] || fail "the startup id outlived its show"

log "an xdg-activation token is carried the same way"
start_again XDG_ACTIVATION_TOKEN=e2e-activation-7
wait_until 10 "the launcher shown with the activation token" is_viewable "$LAUNCHER"
wait_until 10 "the launcher focused with the activation token" is_active "$LAUNCHER"
[[ $(startup_id_of "$LAUNCHER") == e2e-activation-7 ]] || fail "window startup id '$(startup_id_of "$LAUNCHER")'"

log "the hotkey still toggles the same panel"
press_hotkey
wait_until 10 "the launcher hidden by the hotkey" is_hidden "$LAUNCHER"
press_hotkey
wait_until 10 "the launcher shown by the hotkey" is_viewable "$LAUNCHER"
[[ $(startup_id_of "$LAUNCHER") == "" ]] || fail "a hotkey show carried an old startup id"
expect_one_instance
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"

log "Salir ends the run with status 0; the next start is the instance again"
choose_quit_from_tray
expect_exit_status 0
[[ -z $(our_instances) ]] || fail "a process outlived the quit"
start_orvanta
wait_until 10 "the tray icon of the new instance" tray_icon
wait_until 10 "the new launcher shown" is_viewable "$LAUNCHER"
expect_one_instance
log "PASS"
