#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; figures go to
# docs/performance.md by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_BENCH=ON -DORVANTA_BUILD_TESTS=OFF \
  -DORVANTA_CORE_ONLY=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
for bench in build-bench/bench/orvanta_*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true
done
for script in bench/*.sh; do
  [[ -x "$script" ]] || continue
  echo "== $(basename "$script")"
  # The desktop sandbox needs its own network namespace and port 443.
  if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: run as root"
    continue
  fi
  "$script" build-bench
done
