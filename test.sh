#!/usr/bin/env bash
# Installs what is missing (both parts of debian-packages.txt), builds everything, and
# runs the whole test suite with CTest: first in the normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
# Exits non-zero when anything fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
scripts/install-deps.sh
jobs=$(nproc)

echo "== Normal build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "$jobs")

echo "== Accessibility (the window read through AT-SPI as a screen reader does, under Xvfb)"
scripts/a11y-check.sh build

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

echo "== Fuzz targets (short smoke runs)"
fuzz/smoke.sh
