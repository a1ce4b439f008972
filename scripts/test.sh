#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the desktop tests
# under a private X server, and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
# Widget tests draw offscreen; the desktop tests start their own X server.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
scripts/fuzz-smoke.sh
echo "All tests passed."
