#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release in build-release/ (configured
# each time, rebuilt incrementally), runs them, prints one table of every figure beside the
# baseline it was measured against in the same run, and writes that run's tables and goals
# into docs/performance.md (between its two marker lines; the rest of the page is kept):
#   - the card list loader against reading the same file into fresh memory once;
#   - the settings file's reads against reading the file, its writes against writing the
#     same bytes to a new file and renaming it over the old;
#   - the peak memory of a loaded list of 1 000 000 cards against the file's size;
#   - the importer's steps at 4× the size of an input against 1×, per byte, on inputs that
#     cost other readers quadratic time;
#   - the importer's conversions against iconv, a bare XML pass and unzip with sqlite3,
#     and the command's own start against a bare process;
#   - a table of 1 000 000 rows against awk, and its peak memory against its input;
#   - the drill's reactions on the real window against one repaint of a bare list box;
#   - start-up to the first painted window against a bare Qt window;
#   - and the rows of every other program below, whatever they measure.
# A program below whose source is not in this tree yet is left out and named.
# Arguments go to every benchmark program, e.g. ./bench.sh --benchmark_repetitions=9.
# The full output of each program is kept in build-release/bench-logs/.
# VANTORO_SKIP_DEPS=1 skips the installing step, on a machine known to have everything.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
[[ -n "${VANTORO_SKIP_DEPS:-}" ]] || scripts/install-deps.sh

programs=(bench_loader bench_settings bench_import bench_import_conversions bench_table
    bench_check bench_memory bench_drill bench_startup)
present=()
skipped=()
for program in "${programs[@]}"; do
    if [[ -f bench/$program.cpp ]] && grep -q "add_executable($program " bench/CMakeLists.txt; then
        present+=("$program")
    else
        skipped+=("$program")
    fi
done
targets=(--target bench_report --target vantoro_startup_harness)
for program in "${present[@]}"; do
    targets+=(--target "$program")
done

build=build-release
echo "== Release build in $build/"
# The benchmarks share the tests' fixtures, so the tests are configured too; only the
# benchmark programs are built.
scripts/build.sh "${targets[@]}" \
    "$build" -DCMAKE_BUILD_TYPE=Release -DVANTORO_BENCHMARKS=ON -DBUILD_TESTING=ON

cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
echo "== Machine: $(nproc) processors (nproc), ${cpu:-unknown CPU}"

logs=$build/bench-logs
mkdir -p "$logs"
summary=$here/$logs/summary.tsv
: >"$summary"
export VANTORO_BENCH_SUMMARY=$summary
for program in "${present[@]}"; do
    echo "== Running $program (full output in $logs/$program.log)"
    if ! "$build/bench/$program" "$@" >"$logs/$program.log" 2>&1; then
        tail -n 30 "$logs/$program.log" >&2
        echo "error: $program failed" >&2
        exit 1
    fi
done
for program in "${skipped[@]}"; do
    echo "== Not in this tree, left out: $program"
done

machine="$(nproc) processors (\`nproc\`), ${cpu:-unknown CPU}"
skipped_args=()
for program in "${skipped[@]}"; do
    skipped_args+=(--skipped "$program")
done
echo
echo "== Figures of this run ($(nproc) processors, ${cpu:-unknown CPU}); each the median of its repetitions"
"$build/bench/bench_report" --page docs/performance.md --machine "$machine" \
    --date "$(date -u '+%Y-%m-%d %H:%M UTC')" --arguments "$*" "${skipped_args[@]}" "$summary"
