#!/usr/bin/env bash
# The layer check fails on each kind of wrong include, naming the rule it
# breaks, and passes the includes the layout allows. Each row writes one line
# into a scratch tree.
# Usage: wrong_includes_test.sh [QTWIDGETS_DIR]
set -uo pipefail
check="$(dirname "$0")/../../tools/check_layers.sh"
widgets_dir=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | line added | expected: pass, or fail and a word of the rule it names
rows=(
  # Includes point down, for both kinds of include.
  'core/calc/a.cpp|#include "presentation/launcher_panel.h"|fail point down'
  'core/calc/a.cpp|#include <presentation/launcher_panel.h>|fail point down'
  'presentation/a.cpp|#include "app/window_controller.h"|fail point down'
  'platform/a.cpp|#include "presentation/launcher_panel.h"|fail point down'
  'platform/desktop/a.cpp|#include "app/window_controller.h"|fail point down'
  'domain/a.h|#include "core/calc/expression_evaluator.h"|fail point down'
  'app/a.cpp|#include "main.cpp"|fail point down'
  # Siblings: data/, platform/ and platform/desktop/.
  'data/a.cpp|#include "platform/scheduling/scheduler.h"|fail siblings'
  'platform/a.cpp|#include "data/settings.h"|fail siblings'
  'platform/a.cpp|#include "platform/desktop/window_service.h"|fail siblings'
  'platform/providers/a.h|#include <platform/desktop/clipboard.h>|fail siblings'
  'platform/desktop/a.cpp|#include "platform/scheduling/scheduler.h"|fail siblings'
  'platform/desktop/a.cpp|#include "data/settings.h"|fail siblings'
  'data/a.cpp|#include "platform/desktop/clipboard.h"|fail siblings'
  # The core sees only the domain's entities.
  'core/a.h|#include "domain/repositories/rates_repository.h"|fail entities'
  # Standard library only in the two lowest layers, QCoro's task in the domain.
  'domain/a.h|#include <QString>|fail standard library'
  'domain/a.h|#include "QString"|fail standard library'
  'domain/a.h|#include <nlohmann/json.hpp>|fail standard library'
  'domain/a.h|#include <QCoro/QCoroNetworkReply>|fail standard library'
  'domain/a.h|#include <unistd.h>|fail standard library'
  'core/a.h|#include <QCoro/QCoroTask>|fail standard library'
  'core/a.h|#include <QtCore/QString>|fail standard library'
  'core/calc/a.cpp|#include <unistd.h>|fail standard library'
  'core/files/a.cpp|#include <QFile>|fail standard library'
  'core/files/a.cpp|#include <sys/socket.h>|fail standard library'
  # Qt Widgets: by class header, lower-case header, module path or module.
  'platform/a.cpp|#include <QWidget>|fail Widgets'
  'platform/a.cpp|#include "QApplication"|fail Widgets'
  'data/a.cpp|#include <QLabel>|fail Widgets'
  'data/a.cpp|#include <qboxlayout.h>|fail Widgets'
  'platform/a.h|#include <QtWidgets/QLabel>|fail Widgets'
  'platform/a.h|#include <QtWidgets>|fail Widgets'
  'core/a.h|#include <QWidget>|fail Widgets'
  # The entry links no Qt.
  'main.cpp|#include <QApplication>|fail links no Qt'
  'main.cpp|#include <QtCore/QString>|fail links no Qt'
  'main.cpp|#include "app/window_controller.h"|fail links no Qt'
  'app/program.h|#include <QString>|fail links no Qt'
  'platform/desktop/instance_claim.h|#include <qstring.h>|fail links no Qt'
  'platform/desktop/instance_claim.cpp|#include "platform/desktop/single_instance.h"|fail links no Qt'
  # The program's own headers by their path from src/.
  'app/a.cpp|#include "sample_rates.h"|fail path from src'
  'presentation/a.cpp|#include "launcher_panel.h"|fail path from src'
  # Allowed.
  'domain/a.h|#include <QCoro/QCoroTask>|pass'
  'domain/a.h|#include <vector>|pass'
  'core/a.h|#include "domain/entities/rate.h"|pass'
  'core/files/a.cpp|#include <fcntl.h>|pass'
  'core/files/a.cpp|#include <sys/stat.h>|pass'
  'presentation/a.cpp|#include "app/prefs.h"|pass'
  'presentation/a.cpp|#include "platform/desktop/window_service.h"|pass'
  'presentation/a.cpp|#include <QLabel>|pass'
  'platform/desktop/a.cpp|#include <QWidget>|pass'
  'platform/desktop/a.cpp|#include "domain/entities/rate.h"|pass'
  'app/a.cpp|#include <QtWidgets/QApplication>|pass'
  'app/program.cpp|#include <QApplication>|pass'
  'app/program.cpp|#include "app/window_controller.h"|pass'
  'main.cpp|#include "app/program.h"|pass'
  'main.cpp|#include "platform/desktop/instance_claim.h"|pass'
  'main.cpp|#include <dlfcn.h>|pass'
  'platform/desktop/instance_claim.cpp|#include <sys/socket.h>|pass'
  'platform/a.cpp|#include <QShortcut>|pass'
  'platform/a.cpp|#include <QString>|pass'
  'data/a.cpp|#include <QNetworkReply>|pass'
)
failed=0
for row in "${rows[@]}"; do
  IFS='|' read -r file line expected <<<"$row"
  rm -rf "$work/src" && mkdir -p "$work/src/$(dirname "$file")"
  printf '%s\n' "$line" >"$work/src/$file"
  if said=$("$check" "$work/src" $widgets_dir 2>&1); then got=pass; else got=fail; fi
  if [[ $expected == pass ]]; then
    [[ $got == pass ]] || { echo "FAIL: $file with '$line': check failed: $said"; failed=1; }
  elif [[ $got == pass ]]; then
    echo "FAIL: $file with '$line': check passed"
    failed=1
  elif [[ $said != *"${expected#fail }"* ]]; then
    echo "FAIL: $file with '$line': the check did not name the rule '${expected#fail }': $said"
    failed=1
  fi
done
# A file outside every layer folder.
rm -rf "$work/src" && mkdir -p "$work/src/tools"
printf '#include <vector>\n' >"$work/src/tools/a.cpp"
if "$check" "$work/src" $widgets_dir >/dev/null 2>&1; then
  echo "FAIL: a file outside the layer folders passed"
  failed=1
fi
((failed == 0)) && echo "all rows as expected"
exit $failed
