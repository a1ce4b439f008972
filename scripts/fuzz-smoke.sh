#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# few seconds from its seed corpus. Fails on any crash or sanitizer report.
# The targets over Qt-based code need the Qt-linked libraries built by
# clang as well, so build-fuzz (or $FUZZ_BUILD_DIR) is a whole
# configuration of which only the fuzzers and what they link are built.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++-14 not found, skipping"
  exit 0
fi

seconds=${FUZZ_SECONDS:-4}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(evaluate_fuzz nf_fuzz body_decoding_fuzz rate_reading_fuzz rates_cache_fuzz preference_file_fuzz handover_fuzz)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_CORE_ONLY=OFF -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
  # New inputs go to the working corpus, never into the committed seeds.
  work=fuzz/corpus-run/$target
  mkdir -p "$work"
  echo "fuzz-smoke: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$build/" -print_final_stats=1 \
    "$work" "fuzz/corpus/$target" 2>"$build/$target.log" || {
    tail -n 40 "$build/$target.log"
    echo "fuzz-smoke: $target failed"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
done
echo "fuzz-smoke: no crashes"
