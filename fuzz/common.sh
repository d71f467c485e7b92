# Sourced by smoke.sh and run.sh: where things are, and the build of the fuzz targets.
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(dirname "$fuzz_dir")/build-fuzz
targets=(fuzz_loader fuzz_fields fuzz_intconv fuzz_profile fuzz_drill fuzz_import)

# Configures build-fuzz/ with clang (each time, so its options always hold), then builds
# what changed.
build_targets() {
    if ! command -v clang++ >/dev/null; then
        echo "error: the fuzz targets need clang and libFuzzer (Debian: clang libclang-rt-14-dev)" >&2
        return 1
    fi
    local generator=()
    mkdir -p "$build_dir"
    command -v ninja >/dev/null && generator=(-G Ninja)
    CC=clang CXX=clang++ "$fuzz_dir/../scripts/build.sh" --source "$fuzz_dir" "$build_dir" \
        "${generator[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        >"$build_dir/build.log" 2>&1 || {
        cat "$build_dir/build.log" >&2
        return 1
    }
}

# Copies the committed seeds of a target into a folder, which the run may then add to.
seed_corpus() {
    mkdir -p "$2"
    cp -n "$fuzz_dir/corpus/$1/"* "$2/"
    [[ $1 == fuzz_import ]] && import_seeds "$2"
    return 0
}

# fuzz_import's inputs begin with a line of the tool's arguments. The source files in
# fuzz/corpus/import/ have none, and their names need not tell their format, so each goes
# in behind the argument line of every source (and of the HTML step), in both encodings
# of the list.
import_headers=(
    "kanjidic"
    "kanjidic --input-encoding=utf-8"
    "kanjidic --input-encoding=utf-8 --encoding=shift-jis --replace"
    "table"
    "table --encoding=shift-jis --replace"
    "kvtml"
    "kvtml --encoding=shift-jis --replace"
    "html"
)
import_seeds() {
    local file k
    for file in "$fuzz_dir/corpus/import/"*; do
        [[ -f $file ]] || continue
        for k in "${!import_headers[@]}"; do
            local seed="$1/import-$(basename "$file")-$k"
            [[ -e $seed ]] || { printf '%s\n' "${import_headers[k]}"; cat "$file"; } >"$seed"
        done
    done
}

# libFuzzer's options for a target's dictionary, fuzz/TARGET.dict, where it has one.
dict_options() {
    [[ -f "$fuzz_dir/$1.dict" ]] && echo "-dict=$fuzz_dir/$1.dict"
    return 0
}

# The executions of a finished run, from libFuzzer's final statistics.
executions() {
    sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1
}
