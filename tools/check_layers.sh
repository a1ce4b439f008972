#!/usr/bin/env bash
# Fails when a source file under src/ includes across layers the wrong way,
# naming the rule each include breaks. Both kinds of include, "..." and <...>,
# are held to every rule.
#
# Layers, lowest first:
#   domain < core < platform | platform/desktop | data < presentation < app < main.cpp
# core/ is the standard library only, but for core/files/, the bounded file
# read that platform/ and data/ share, which also calls the system's file
# functions (<fcntl.h>, <unistd.h>, <sys/stat.h>, <sys/types.h>).
# platform/, platform/desktop/ and data/ are siblings: none includes another
# (orvanta_platform, orvanta_desktop and orvanta_data do not link each other).
# The executable's entry, main.cpp, links no Qt (it loads the program, whose
# composition root is app/program.cpp): it, app/program.h and
# platform/desktop/instance_claim.* take only the standard library, the
# system's headers and each other.
#
# Usage: tools/check_layers.sh [SRC_DIR [QTWIDGETS_DIR]]
#   SRC_DIR        default: src/ of this checkout
#   QTWIDGETS_DIR  the installed QtWidgets header folder; default: asked of
#                  qmake6, else Debian's multiarch path
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
widgets_dir=${2:-}
if [[ -z $widgets_dir ]]; then
  qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null) || qt_headers=/usr/include/x86_64-linux-gnu/qt6
  widgets_dir=$qt_headers/QtWidgets
fi
[[ -d $widgets_dir ]] || { echo "no QtWidgets headers at $widgets_dir: cannot tell Widgets headers apart" >&2; exit 2; }
cd "$src" || exit 2

# Every header of the Qt Widgets module, by the names it is included by. The
# module folder also carries forwarding headers for classes Qt 6 moved to Qt
# Gui (qaction.h, qshortcut.h, ...): those are Gui's, not Widgets'.
declare -A widgets_header=()
qt_root=$(dirname "$widgets_dir")
for h in "$widgets_dir"/*; do
  name=${h##*/}
  [[ -e $qt_root/QtGui/$name || -e $qt_root/QtCore/$name ]] && continue
  widgets_header[$name]=1
done

declare -A rank=([domain]=0 [core]=1 [platform]=2 [desktop]=2 [data]=2 [presentation]=3 [app]=4 [main]=5)
declare -A folder=([desktop]=platform/desktop/ [main]=main.cpp)
faults=0
fault() { # file, include as written, rule it breaks
  echo "$1: includes $2 (rule: $3)" >&2
  faults=$((faults + 1))
}

# Sets $found to the layer a path under src/ belongs to, or to nothing.
layer_of() {
  found=
  case "$1" in
    platform/desktop/*) found=desktop ;;
    main/* | desktop/*) ;;
    */*) [[ -n ${rank[${1%%/*}]+x} ]] && found=${1%%/*} ;;
    main.cpp) found=main ;;
  esac
}

is_widgets() {
  [[ $1 == QtWidgets || $1 == QtWidgets/* ]] && return 0
  [[ $1 != */* && -n ${widgets_header[$1]+x} ]]
}

# Standard library headers: lower-case names without an extension (<vector>,
# <cstdint>, ...). Anything else, <unistd.h> included, is a library of its own.
is_standard() { [[ $1 =~ ^[a-z0-9_]+$ ]]; }

# The entry's own files, which the executable links without Qt.
is_entry() { [[ $1 == main.cpp || $1 == app/program.h || $1 == platform/desktop/instance_claim.* ]]; }
# A C header of the system (<unistd.h>, <sys/socket.h>), not Qt's lower-case
# ones (<qstring.h>).
is_system() { [[ $1 =~ ^[a-z0-9_/]+\.h$ && $1 != q* ]]; }

# The system's file calls, which the core's bounded file read is made of.
is_posix_file_call() { [[ $1 == fcntl.h || $1 == unistd.h || $1 == sys/stat.h || $1 == sys/types.h ]]; }

include_line='^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
while IFS= read -r line; do
  [[ $line =~ $include_line ]] || continue
  file=${BASH_REMATCH[1]#./}
  quote=${BASH_REMATCH[2]}
  path=${BASH_REMATCH[3]}
  if [[ $quote == '<' ]]; then shown="<$path>"; else shown="\"$path\""; fi
  layer_of "$file"
  layer=$found
  [[ -n $layer ]] || {
    echo "$file: not in a layer folder (rule: every source file lives in a layer's folder)" >&2
    faults=$((faults + 1))
    continue
  }
  layer_of "$path"
  to=$found

  if is_entry "$file"; then
    if [[ -n $to ]]; then
      is_entry "$path" || fault "$file" "$shown" "the entry links no Qt: main.cpp, app/program.h and platform/desktop/instance_claim.* include only each other of the program's own"
    else
      is_standard "$path" || is_system "$path" ||
        fault "$file" "$shown" "the entry links no Qt: main.cpp, app/program.h and platform/desktop/instance_claim.* take the standard library and the system's headers"
    fi
  fi

  if [[ -z $to ]]; then
    # A header from outside the program.
    [[ $quote == '"' ]] &&
      fault "$file" "$shown" "the program's own headers are named by their path from src/, other headers in <...>"
    if is_widgets "$path"; then
      case "$layer" in
        presentation | app | desktop) ;;
        *) fault "$file" "$shown" "Qt Widgets headers only in presentation/, app/ and platform/desktop/" ;;
      esac
    fi
    case "$layer" in
      # The repository interface returns a coroutine task: the domain's one
      # header from outside the standard library.
      domain) is_standard "$path" || [[ $path == QCoro/QCoroTask ]] ||
        fault "$file" "$shown" "domain/ takes the standard library only, and QCoro's task type" ;;
      # The one file read that platform/ and data/ share lives in
      # core/files/, below both, and calls the system directly.
      core) is_standard "$path" || { [[ $file == core/files/* ]] && is_posix_file_call "$path"; } ||
        fault "$file" "$shown" "core/ takes the standard library only, and core/files/ the system's file calls" ;;
    esac
    continue
  fi

  # The preference provider lives with the application, where start-up
  # overrides it, yet the calculator state below reads it.
  [[ $layer == presentation && $path == app/prefs.h ]] && continue
  from_name=${folder[$layer]:-$layer/}
  to_name=${folder[$to]:-$to/}
  if ((rank[$to] > rank[$layer])); then
    fault "$file" "$shown" "includes point down: $from_name sits below $to_name"
  elif ((rank[$to] == rank[$layer])) && [[ $to != "$layer" ]]; then
    fault "$file" "$shown" "$from_name and $to_name are siblings: neither includes the other"
  fi
  # The core sees only the domain's entities (conversion takes its RateMap).
  [[ $layer == core && $to == domain && $path != domain/entities/* ]] &&
    fault "$file" "$shown" "core/ sees only domain/entities/"
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' . | sort)

if ((faults > 0)); then
  echo "$faults include(s) cross the layers the wrong way" >&2
  exit 1
fi
echo "layers: every include points down"
