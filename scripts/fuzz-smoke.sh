#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# few seconds from its seed corpus. Fails on any crash or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++-14 not found, skipping"
  exit 0
fi

seconds=${FUZZ_SECONDS:-5}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_CORE_ONLY=ON -DORVANTA_BUILD_TESTS=OFF -DORVANTA_BUILD_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2

for target in evaluate_fuzz nf_fuzz; do
  # New inputs go to the working corpus, never into the committed seeds.
  work=fuzz/corpus-run/$target
  mkdir -p "$work"
  echo "fuzz-smoke: $target for ${seconds}s"
  build-fuzz/fuzz/$target -max_total_time="$seconds" -artifact_prefix=build-fuzz/ -print_final_stats=1 \
    "$work" "fuzz/corpus/$target" 2>build-fuzz/$target.log || {
    tail -n 40 build-fuzz/$target.log
    echo "fuzz-smoke: $target failed"
    exit 1
  }
  grep -E '^stat::number_of_executed_units' build-fuzz/$target.log || true
done
echo "fuzz-smoke: no crashes"
