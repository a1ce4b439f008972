#!/usr/bin/env bash
# The long fuzzing run: each target in turn, one at a time and at low
# priority, until it has run FUZZ_RUNS inputs (10 million) or its time is
# up. Builds the targets as scripts/fuzz-smoke.sh does. New inputs go to
# fuzz/corpus-run/long/<target>, never into the committed seeds; each
# target's log, any crashing input and a summary (summary.tsv) go to
# $FUZZ_BUILD_DIR/long/.
#
#   FUZZ_RUNS         inputs per target (10000000)
#   FUZZ_MAX_SECONDS  time cap per target, 0 for none (0)
#   FUZZ_UNTIL        a wall-clock end for the whole run, anything `date -d`
#                     reads; a target still running then stops (none)
#   FUZZ_TARGETS      which targets, in order (all seven)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-10000000}
cap=${FUZZ_MAX_SECONDS:-0}
build=${FUZZ_BUILD_DIR:-build-fuzz}
until_epoch=
if [[ -n ${FUZZ_UNTIL:-} ]]; then until_epoch=$(date -d "$FUZZ_UNTIL" +%s); fi
read -r -a targets <<<"${FUZZ_TARGETS:-handover_fuzz nf_fuzz preference_file_fuzz evaluate_fuzz body_decoding_fuzz rate_reading_fuzz rates_cache_fuzz}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_CORE_ONLY=OFF -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_FUZZ=ON >/dev/null
nice -n 10 cmake --build "$build" -j2 --target "${targets[@]}"

out=$build/long
mkdir -p "$out"
summary=$out/summary.tsv
[[ -f $summary ]] || printf 'target\texecutions\tseconds\texec/s\tcov\tft\tcorpus\tresult\n' >"$summary"
failed=0
for target in "${targets[@]}"; do
  seconds=$cap
  if [[ -n $until_epoch ]]; then
    left=$((until_epoch - $(date +%s)))
    if ((left <= 0)); then
      echo "fuzz-long: $target not run, no time left"
      printf '%s\t0\t0\t0\t-\t-\t-\tnot run\n' "$target" >>"$summary"
      continue
    fi
    if ((seconds == 0 || left < seconds)); then seconds=$left; fi
  fi
  extra=()
  # One input is a row of independent doubles: short rows give more
  # inputs for the same work, and nothing is lost by the cut.
  [[ $target == nf_fuzz ]] && extra+=(-max_len=64)
  work=fuzz/corpus-run/long/$target
  mkdir -p "$work"
  log=$out/$target.log
  echo "fuzz-long: $target, $runs runs, time cap ${seconds}s (0: none)"
  start=$(date +%s)
  result=ok
  nice -n 10 "$build/fuzz/$target" -runs="$runs" -max_total_time="$seconds" -artifact_prefix="$out/$target-" \
    -print_final_stats=1 "${extra[@]}" "$work" "fuzz/corpus/$target" 2>"$log" || {
    result=crash
    failed=1
    tail -n 40 "$log"
  }
  wall=$(($(date +%s) - start))
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$status")
  if [[ $result == ok && ${executed:-0} -lt $runs ]]; then result="short (time cap)"; fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "${executed:-?}" "$wall" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "${corp:-?}" "$result" | tee -a "$summary"
done
exit "$failed"
