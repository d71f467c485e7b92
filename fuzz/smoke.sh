#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ and runs each, with a fixed seed, on a scratch copy
# of its seed corpus for a fixed number of inputs (FUZZ_RUNS, 30000 unless set). Exits
# non-zero when a build fails or a target finds a failing input; that input is kept in
# build-fuzz/artifacts/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs=${FUZZ_RUNS:-30000}

build_targets
work=$(mktemp -d /tmp/fuzz-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work # what the targets leave behind when they fail goes with it
mkdir -p "$build_dir/artifacts"

failed=0
for target in "${targets[@]}"; do
    seed_corpus "$target" "$work/$target"
    log=$work/$target.log
    if "$build_dir/$target" -runs="$runs" -seed=1 -timeout=10 -print_final_stats=1 \
        $(dict_options "$target") -artifact_prefix="$build_dir/artifacts/$target-" \
        "$work/$target" >"$log" 2>&1; then
        echo "fuzz smoke: $target passed ($(executions "$log") inputs)"
    else
        echo "fuzz smoke: $target FAILED"
        # From the first report on, without libFuzzer's progress lines.
        awk '/property failed|ERROR: |==[0-9]+==/ { on = 1 } on' "$log" | head -n 40 || true
        failed=1
    fi
done
exit "$failed"
