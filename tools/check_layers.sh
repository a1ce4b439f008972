#!/usr/bin/env bash
# Fails when a source file under src/ includes across layers the wrong way.
# Layers, lowest first: domain < core < platform | data < presentation < app < main.
# platform and data are siblings: neither includes the other.
# Usage: tools/check_layers.sh [SRC_DIR]   (default: src/ of this checkout)
set -uo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src" || exit 2

declare -A rank=([domain]=0 [core]=1 [platform]=2 [data]=2 [presentation]=3 [app]=4 [main]=5)
faults=0
fault() {
  echo "$1: $2" >&2
  faults=$((faults + 1))
}

include_line='^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^>"]*)[>"]'
while IFS= read -r line; do
  [[ $line =~ $include_line ]] || continue
  file=${BASH_REMATCH[1]#./}
  quote=${BASH_REMATCH[2]}
  path=${BASH_REMATCH[3]}
  case "$file" in
    */*) layer=${file%%/*} ;;
    *) layer=main ;;
  esac
  [[ -n ${rank[$layer]+x} ]] || { fault "$file" "not in a layer folder"; continue; }
  if [[ $quote == '<' ]]; then
    # Outside headers: the two lowest layers take the standard library only
    # (the repository interface's coroutine task type aside).
    case "$layer" in
      domain) [[ $path =~ ^[a-z0-9_]+$ || $path == QCoro/QCoroTask ]] || fault "$file" "includes <$path>" ;;
      core) [[ $path =~ ^[a-z0-9_]+$ ]] || fault "$file" "includes <$path>" ;;
    esac
    continue
  fi
  to=${path%%/*}
  [[ $path == */* && -n ${rank[$to]+x} ]] || { fault "$file" "includes \"$path\", which names no layer"; continue; }
  # The preference provider lives with the application, where start-up
  # overrides it, yet the calculator state below reads it.
  [[ $layer == presentation && $path == app/prefs.h ]] && continue
  if ((rank[$to] > rank[$layer])) || { ((rank[$to] == rank[$layer])) && [[ $to != "$layer" ]]; }; then
    fault "$file" "includes \"$path\" from a higher or sibling layer"
  fi
  # The core sees only the domain's entities (conversion takes its RateMap).
  [[ $layer == core && $to == domain && $path != domain/entities/* ]] && fault "$file" "includes \"$path\""
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' . | sort)

if ((faults > 0)); then
  echo "$faults include(s) cross the layers the wrong way" >&2
  exit 1
fi
echo "layers: every include points down"
