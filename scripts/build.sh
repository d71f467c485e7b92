#!/usr/bin/env bash
# Configures and builds the project in a build folder:
#   build.sh [--source DIR] [--target NAME]... BUILD_DIR [cmake options]
# Configures every time, so the options given always hold, also in a folder first made
# with others (CMake only regenerates when something changed, which is quick). A generator
# (-G) is kept from the first configure: CMake cannot change it in an existing folder.
# --source is the CMake project (the repository unless given); --target builds only those.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$here
targets=()
while (($# > 0)); do
    case $1 in
    --source) source_dir=$2; shift 2 ;;
    --target) targets+=(--target "$2"); shift 2 ;;
    *) break ;;
    esac
done
dir=${1:?usage: scripts/build.sh [--source DIR] [--target NAME]... BUILD_DIR [cmake options]}
shift
options=()
while (($# > 0)); do
    if [[ $1 == -G && -f "$dir/CMakeCache.txt" ]]; then
        shift 2
        continue
    fi
    options+=("$1")
    shift
done
cmake -S "$source_dir" -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
