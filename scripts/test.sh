#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the desktop tests
# under a private X server, the unit and integration suites again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
# Widget tests draw offscreen; the desktop tests start their own X server.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600

# The same suites built by clang with the sanitizers; the desktop and
# packaging scenarios, which run whole programs, stay with the build above.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_TESTS=ON >/dev/null
cmake --build build-san -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen ctest --test-dir build-san --output-on-failure -j"$(nproc)" --timeout 600 \
  -LE 'e2e|packaging|layers'

scripts/fuzz-smoke.sh
echo "All tests passed."
