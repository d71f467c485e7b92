#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release in build-release/ (configured
# each time, rebuilt incrementally), runs them and prints one table of every figure
# beside the baseline it was measured against in the same run:
#   - the card list loader against reading the same file and counting its lines;
#   - the peak memory of a loaded list of 1 000 000 cards against the file's size;
#   - the importer's steps at 4× the size of an input against 1×, per byte, on inputs that
#     cost other readers quadratic time;
#   - the drill's reactions on the real window against one repaint of a bare list box;
#   - start-up to the first painted window against a bare Qt window.
# Arguments go to every benchmark program, e.g. ./bench.sh --benchmark_repetitions=9.
# The full output of each program is kept in build-release/bench-logs/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
scripts/install-deps.sh

build=build-release
echo "== Release build in $build/"
# The benchmarks share the tests' fixtures, so the tests are configured too; only the
# benchmark programs are built.
scripts/build.sh --target bench_report --target bench_loader --target bench_settings \
    --target bench_import --target bench_import_conversions --target bench_check \
    --target bench_drill --target bench_startup --target vantoro_startup_harness \
    "$build" -DCMAKE_BUILD_TYPE=Release -DVANTORO_BENCHMARKS=ON -DBUILD_TESTING=ON

cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
echo "== Machine: $(nproc) processors (nproc), ${cpu:-unknown CPU}"

logs=$build/bench-logs
mkdir -p "$logs"
summary=$here/$logs/summary.tsv
: >"$summary"
export VANTORO_BENCH_SUMMARY=$summary
for program in bench_loader bench_settings bench_import bench_import_conversions bench_check bench_drill bench_startup; do
    echo "== Running $program (full output in $logs/$program.log)"
    if ! "$build/bench/$program" "$@" >"$logs/$program.log" 2>&1; then
        tail -n 30 "$logs/$program.log" >&2
        echo "error: $program failed" >&2
        exit 1
    fi
done

echo
echo "== Figures of this run ($(nproc) processors, ${cpu:-unknown CPU}); each the median of its repetitions"
"$build/bench/bench_report" "$summary"
