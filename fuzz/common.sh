# Sourced by smoke.sh and run.sh: where things are, and the build of the fuzz targets.
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(dirname "$fuzz_dir")/build-fuzz
targets=(fuzz_loader fuzz_fields fuzz_intconv fuzz_profile fuzz_drill)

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
