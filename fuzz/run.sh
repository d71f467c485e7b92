#!/usr/bin/env bash
# run.sh SECONDS [TARGET...]: fuzzes every target, or those named, for SECONDS, all at
# once, each on its own working corpus in build-fuzz/corpus/ (seeded from fuzz/corpus/ and
# kept between runs), then prints each target's executions and result. Failing inputs go
# to build-fuzz/artifacts/. Exits non-zero when any target failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
(($# == 0)) || targets=("$@")

build_targets
mkdir -p "$build_dir/artifacts" "$build_dir/logs"
TMPDIR=$(mktemp -d /tmp/fuzz-run-XXXXXX)
export TMPDIR # what the targets leave behind when they fail goes with it
trap 'rm -rf "$TMPDIR"' EXIT
pids=()
for target in "${targets[@]}"; do
    seed_corpus "$target" "$build_dir/corpus/$target"
    "$build_dir/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        $(dict_options "$target") -artifact_prefix="$build_dir/artifacts/$target-" \
        "$build_dir/corpus/$target" \
        >"$build_dir/logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
    target=${targets[k]}
    log=$build_dir/logs/$target.log
    if wait "${pids[k]}"; then
        result=passed
    else
        result="FAILED: $(grep -m1 -E 'property failed|ERROR: ' "$log" || echo "see $log")"
        failed=1
    fi
    printf '%-13s %12s executions  %s\n' "$target" "$(executions "$log")" "$result"
done
exit "$failed"
