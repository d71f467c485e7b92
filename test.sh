#!/usr/bin/env bash
# Installs what is missing (both parts of debian-packages.txt), builds everything, and
# runs the whole test suite with CTest: first in the normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Run as the clone's owner, who may use sudo, or as root: a user's run makes no file of
# root's in the tree, and only the steps that need root go through sudo.
# Exits non-zero when anything fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh

# As root everything runs as root. Anyone else builds and tests as themselves, so that
# every file in the tree stays theirs, and only what needs root goes through sudo: the
# packages, the null runner with its purge, and the test cases that give files to another
# user. sudo is asked here, before the long build, not half an hour into it.
if ((EUID != 0)); then
    command -v sudo >/dev/null || fail "run as root, or as a user who may use sudo (install sudo)"
    note "running as $(id -un); the steps that need root ask sudo"
    sudo -v || fail "sudo refused: the packages and the package tests need root"
fi
scripts/install-deps.sh
jobs=$(nproc)

# root_cases BUILD_DIR: as anyone but root, runs again through sudo the test functions
# that skipped because only root may run them (their skip reason says so), each program
# with the environment CTest gives it, in a scratch folder of root's, so no file of
# root's is left in the tree.
root_cases() {
    ((EUID != 0)) || return 0
    local build log program functions scratch status=0
    build=$(cd "$1" && pwd)
    log=$build/Testing/Temporary/LastTest.log
    [[ -f "$log" ]] || fail "no CTest log in $build"
    while read -r program functions; do
        note "as root through sudo: $program $functions"
        scratch=$(sudo mktemp -d /tmp/vantoro-root-cases.XXXXXX)
        # shellcheck disable=SC2086 # the functions are words
        sudo env -C "$scratch" HOME="$scratch" QT_QPA_PLATFORM=offscreen \
            QT_ASSUME_STDERR_HAS_CONSOLE=1 ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
            ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
            ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
            "$build/tests/$program" -silent $functions || status=1
        sudo rm -rf "$scratch"
    done < <(awk '
        /^[0-9]+\/[0-9]+ Testing: / { program = $3 }
        /^SKIP *: / && / only root / {
            name = $3; sub(/^[^:]*::/, "", name); sub(/\(.*$/, "", name)
            if (!seen[program " " name]++) list[program] = list[program] " " name
        }
        END { for (p in list) print p list[p] }' "$log" | sort)
    ((status == 0)) || fail "the test cases that need root failed (see above)"
}

echo "== Normal build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "$jobs")
root_cases build

echo "== Accessibility (the window read through AT-SPI as a screen reader does, under Xvfb)"
scripts/a11y-check.sh build

echo "== The quick start's ./run.sh where there is no display, as a container's first process"
scripts/run-check.sh

# The unpacked package and the built packages, removed on every way out.
package_root=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-root.XXXXXX")
package_debs=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-debs.XXXXXX")
trap 'rm -rf "$package_root" "$package_debs"' EXIT

echo "== Package (dpkg-buildpackage from a git export, built four times and compared, lintian, hardening, menu entry, launcher under Xvfb)"
packaging/check-package.sh --debs "$package_debs" build "$package_root"

# The null runner installs the packages on this machine; the script purges them again.
echo "== autopkgtest (the tests of debian/tests on the installed packages, null runner)"
packaging/autopkgtest.sh "$package_debs"

echo "== Wayland session (headless Weston: window tests, the packaged launcher)"
scripts/wayland-tests.sh build "$package_root"
rm -rf "$package_root" "$package_debs"
trap - EXIT

# The sanitized build also loads card lists by the portable path (the plain card-line
# rules and the byte-wise UTF-8 check), as on a processor without SSE2, so that every
# path that ships runs the whole suite.
echo "== Sanitized build (address, undefined; portable card list scan)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORO_SANITIZE=ON \
    -DVANTORO_BENCHMARKS=OFF -DVANTORO_PORTABLE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure --parallel "$jobs")
root_cases build-asan

echo "== Fuzz targets (short smoke runs)"
fuzz/smoke.sh
