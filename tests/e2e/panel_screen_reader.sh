#!/usr/bin/env bash
# The panel as a screen reader reads it, over a real AT-SPI bus: the tree
# with today's rates, after typing and with every source down; a row's copy
# button pressed through its action; the result's changes announced; every
# word query of the input answered; the choice of a new key heard.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/portal_lib.sh"
enter_sandbox "$@"
start_desktop_session
source "$(dirname "$0")/screen_reader_lib.sh"
has_node() { grep -qP "^\d+\t$1\t$2\t" <<<"$TREE"; }
expect_node() { has_node "$1" "$2" || { echo "$TREE"; fail "no $1 named '$2'"; }; }
# The row names as a regular expression: dots and the like taken literally.
quoted() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"

log "with today's rates"
# The subtitle ends in when the rate is from: a time or a date, by the clock;
# the change follows where the history knows an earlier value.
rates_in() {
  read_tree
  has_node "list item" "$(quoted "BCV Dolar, 36,50 Bs, Tasa oficial · por 1 \$ · ")\d\d[:/]\d\d(, (sube|baja) [\d.]+,\d\d % desde el \d\d/\d\d)?"
}
wait_until 20 "the rows with today's rates" rates_in
echo "$TREE" | head -3
echo "$TREE" | grep -qP "^0\tapplication\tOrvanta\t" || fail "the application is not named Orvanta"
expect_node "text" "Cálculo o importe"
expect_node "push button" "Cambiar moneda base, ahora USDT"
expect_node "push button" "Cerrar aviso"
expect_node "push button" "Copiar BCV Dolar"
[[ $(grep -cP '^\d+\tlist item\t' <<<"$TREE") -eq 5 ]] || { echo "$TREE"; fail "not five list items"; }
grep -P '^\d+\tlist item\t' <<<"$TREE" | head -1 | grep -q 'selected' || fail "the first row is not selected"
[[ $(grep -P '^\d+\tlist item\t' <<<"$TREE" | grep -c 'selected') -eq 1 ]] || fail "more than one row selected"
nameless=$(awk -F'\t' '$1 > 1 && $3 == "" && $2 != "separator"' <<<"$TREE")
[[ -z $nameless ]] || { echo "$nameless"; fail "nodes without a name"; }
grep -qP '^\d+\tfiller\t' <<<"$TREE" && { echo "$TREE"; fail "filler nodes in the tree"; }
log "$(wc -l <<<"$TREE") nodes"

log "a row's copy button pressed through its action"
printf '' | xclip -selection clipboard
reader press "Copiar BCV Dolar" || fail "the press action failed"
expect_clipboard "36,50"

log "typing: each change of the result is announced"
reader listen 6 >"$WORK/heard.log" 2>&1 &
_pids+=($!)
wait_until 10 "the listener" grep -q listening "$WORK/heard.log"
xdotool type --delay 150 "100"
wait_until 10 "the result announced" grep -qP "showing\t1\tnotification\t100,00 USDT" "$WORK/heard.log"
cat "$WORK/heard.log"
grep -qP "showing\t1\tnotification\t10,00 USDT" "$WORK/heard.log" || fail "the intermediate result was not announced"
read_tree
expect_node "notification" "100,00 USDT"
expect_node "list item" "$(quoted "BCV Dolar, 106,85, Tasa oficial")"
expect_node "push button" "Copiar resultado"

log "every word query of '100+200' answers"
xdotool type "+200"
wait_until 10 "the sum" bash -c "timeout 60 /usr/bin/python3 '$(dirname "$0")/screen_reader.py' tree | grep -qP '\tnotification\t300,00 USDT\t'"
reader words >"$WORK/words.log" || fail "a word query did not answer"
grep -qP '^7\tat\t4\t7\t200$' "$WORK/words.log" || { cat "$WORK/words.log"; fail "the word at the end is not the last one"; }
grep -qP '^3\tat\t3\t4\t\+$' "$WORK/words.log" || { cat "$WORK/words.log"; fail "the word at 3 is not '+'"; }
kill -0 "$ORVANTA_PID" || fail "the program ended"

log "choosing a new key from the tray: the request and the outcome are heard"
wait_until 10 "the tray icon" tray_icon
reader listen 10 >"$WORK/heard-key.log" 2>&1 &
_pids+=($!)
wait_until 10 "the listener" grep -q listening "$WORK/heard-key.log"
click_tray 3
wait_until 10 "the tray menu" tray_menu
sleep 0.3
xdotool key Down Down Return
wait_until 10 "the launcher focused to choose a key" is_active "$LAUNCHER"
wait_until 10 "the request heard" grep -qF $'\tnotification\tPulsa el nuevo atajo. Escape cancela' "$WORK/heard-key.log"
sleep 0.3
xdotool key --clearmodifiers ctrl+alt+k
wait_until 10 "the outcome heard" grep -qF $'\tnotification\tNuevo atajo: Control más Alt más K. Así abres u ocultas Orvanta' \
  "$WORK/heard-key.log"
cat "$WORK/heard-key.log"

log "with every rate source down"
kill "$ORVANTA_PID"
wait_until 10 "the program gone" bash -c '! kill -0 "$1" 2>/dev/null' _ "$ORVANTA_PID"
down_routes=$WORK/down.json
cat >"$down_routes" <<'JSON'
{"routes": {
  "/v1/cotizaciones": {"status": 503},
  "/v1/dolares/paralelo": {"status": 503},
  "/api/binancep2p/USDT/VES/1": {"status": 503},
  "/api/binancep2p/ETH/VES/1": {"status": 503}
}}
JSON
restart_fixture_server "$down_routes" fixture-down
# Rows without any rate: none kept from the run above either.
rm -f "$WORK/home/.cache/orvanta/rates.json"
start_orvanta
wait_until 10 "the launcher focused" is_active "$LAUNCHER"
failed_rows() { read_tree; has_node "list item" "$(quoted "BCV Dolar, —, Tasa oficial · por 1 \$")"; }
wait_until 30 "the rows without rates" failed_rows
grep -P '\tpush button\tCopiar BCV Dolar\t' <<<"$TREE" | grep -q 'visible' &&
  fail "a row without a rate offers a visible copy button"
nameless=$(awk -F'\t' '$1 > 1 && $3 == "" && $2 != "separator"' <<<"$TREE")
[[ -z $nameless ]] || { echo "$nameless"; fail "nodes without a name"; }
log "PASS"
