#!/usr/bin/env bash
# Runs the package's autopkgtest tests (debian/tests) on this machine:
#   packaging/autopkgtest.sh DEBS_DIR
# DEBS_DIR holds a built source package (.dsc and its tarball) and its .deb files, as
# packaging/check-package.sh --debs leaves them. autopkgtest's null runner installs the
# packages and the tests' dependencies here, as root (through sudo for anyone else), and
# runs the tests against the installed programs; afterwards, on every way out, every
# package that was not installed before is purged again, so that no /usr/bin/vantoro is
# left behind. Exits non-zero when a test fails.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

(($# == 1)) || fail "usage: $0 DEBS_DIR"
debs=$(cd "$1" && pwd)
# The null runner installs packages and the purge removes them: for anyone but root the
# whole script runs again through sudo, with the front end that keeps debconf from
# asking (sudo starts it with an environment of its own). Its files are in root's /tmp,
# never in the caller's tree.
if ((EUID != 0)); then
    command -v sudo >/dev/null || fail "the null runner installs packages: run as root or install sudo"
    note "the null runner installs packages: running as root through sudo"
    exec sudo DEBIAN_FRONTEND=noninteractive \
        "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/autopkgtest.sh" "$debs"
fi
command -v autopkgtest >/dev/null || fail "autopkgtest is missing (Debian: autopkgtest)"
dscs=("$debs"/*.dsc)
[[ -f "${dscs[0]}" && ${#dscs[@]} == 1 ]] || fail "$debs holds no single .dsc"
packages=()
for file in "$debs"/*.deb; do
    [[ "$file" == *-dbgsym_* ]] || packages+=("$file")
done
((${#packages[@]})) || fail "$debs holds no .deb"

# Another installation would be replaced and then purged: refuse instead.
[[ "$(dpkg-query -W -f='${Status}' vantoro 2>/dev/null)" != *installed* ]] ||
    fail "the package vantoro is installed already; remove it first"
[[ ! -e /usr/bin/vantoro ]] || fail "/usr/bin/vantoro exists already; remove it first"

installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 ~ /^.i/ { print $2 }' | sort; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-autopkgtest.XXXXXX")
installed >"$work/before"
purge() {
    local status=$?
    trap - EXIT
    installed >"$work/after" || :
    local added
    added=$(comm -13 "$work/before" "$work/after")
    if [[ -n "$added" ]]; then
        note "purging what the run installed: $(tr '\n' ' ' <<<"$added")"
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $added >"$work/purge.log" 2>&1 ||
            { cat "$work/purge.log" >&2; status=1; }
    fi
    if [[ -e /usr/bin/vantoro ]]; then
        complain "/usr/bin/vantoro is still there after the purge"
        status=1
    fi
    remove_or_keep "$status" "$work"
    exit "$status"
}
trap purge EXIT
trap 'exit 130' INT TERM HUP

note "running the tests of $(basename "${dscs[0]}") on $(cd "$debs" && echo *.deb)"
# -B: the tests use the packages given, never a build of the source.
autopkgtest --output-dir "$work/out" -B "${packages[@]}" "${dscs[0]}" -- null ||
    fail "autopkgtest (status $?; its logs: $work/out)"
note "every test passed: $(awk '{ printf "%s %s; ", $1, $2 }' "$work/out/summary")"
