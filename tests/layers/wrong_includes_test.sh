#!/usr/bin/env bash
# The layer check fails on each kind of wrong include, and passes the one
# upward include the layout allows. Each row adds one line to a scratch tree.
set -uo pipefail
check="$(dirname "$0")/../../tools/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | line added | expected: pass or fail
rows=(
  'core/calc/a.cpp|#include "presentation/launcher_panel.h"|fail'
  'data/a.cpp|#include "platform/scheduling/scheduler.h"|fail'
  'platform/a.cpp|#include "data/settings.h"|fail'
  'domain/a.h|#include <QString>|fail'
  'domain/a.h|#include <nlohmann/json.hpp>|fail'
  'core/a.h|#include "domain/repositories/rates_repository.h"|fail'
  'core/a.h|#include <QCoro/QCoroTask>|fail'
  'presentation/a.cpp|#include "app/window_controller.h"|fail'
  'app/a.cpp|#include "sample_rates.h"|fail'
  'domain/a.h|#include <QCoro/QCoroTask>|pass'
  'core/a.h|#include "domain/entities/rate.h"|pass'
  'presentation/a.cpp|#include "app/prefs.h"|pass'
  'main.cpp|#include "app/window_controller.h"|pass'
)
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r file line expected <<<"$row"
  rm -rf "$work/src" && mkdir -p "$work/src/$(dirname "$file")"
  printf '%s\n' "$line" >"$work/src/$file"
  if "$check" "$work/src" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file with '$line': check said $got, expected $expected"
    failed=1
  fi
done
((failed == 0)) && echo "all rows as expected"
exit $failed
