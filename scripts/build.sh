#!/usr/bin/env bash
# Configures (once) and builds the project in a build folder: build.sh DIR [cmake options].
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1
shift
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake -S "$here" -B "$dir" "$@" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
