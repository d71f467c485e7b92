#!/usr/bin/env bash
# Installs the Debian packages that are not installed yet:
#   install-deps.sh [--run]          the [run] part of debian-packages.txt (building and
#                                    running), or without --run every part
#   install-deps.sh --packages P...  the packages named
# Does nothing (and needs no root) when everything is already there. Another package
# manager at work (unattended upgrades, say) is waited for up to two minutes; if it still
# holds the lock then, one line names it and the script fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
source "$here/scripts/lib.sh"
list="$here/debian-packages.txt"
lock_wait=120 # seconds

wanted=()
case ${1:-} in
    --packages)
        shift
        wanted=("$@")
        ;;
    --run | "")
        part=${1:+run}
        section=
        while read -r line; do
            [[ -z "$line" || "$line" == \#* ]] && continue
            if [[ "$line" =~ ^\[(.*)\]$ ]]; then
                section=${BASH_REMATCH[1]}
                continue
            fi
            [[ -z "$part" || "$section" == "$part" ]] && wanted+=("$line")
        done <"$list"
        ;;
    *)
        echo "usage: install-deps.sh [--run | --packages PACKAGE...]" >&2
        exit 2
        ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

((${#missing[@]} == 0)) && exit 0

# The process that holds one of the package locks, as "name (pid N)"; fails when none
# does. Read from the open files in /proc, so it needs no extra tool.
lock_holder() {
    local fd target pid
    for fd in /proc/[0-9]*/fd/*; do
        target=$(readlink "$fd" 2>/dev/null) || continue
        case $target in
            /var/lib/dpkg/lock | /var/lib/dpkg/lock-frontend | /var/lib/apt/lists/lock | \
                /var/cache/apt/archives/lock)
                pid=${fd#/proc/}
                pid=${pid%%/*}
                echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo '?') (pid $pid)"
                return 0
                ;;
        esac
    done
    return 1
}

held() {
    echo "error: another package manager still holds the package lock after two minutes:" \
        "$1; try again once it is done" >&2
    exit 1
}

echo "Installing Debian packages: ${missing[*]}"
sudo=()
if ((EUID != 0)); then
    command -v sudo >/dev/null || {
        echo "error: run as root or install sudo to get: ${missing[*]}" >&2
        exit 1
    }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# apt waits for the dpkg lock itself (DPkg::Lock::Timeout), but not for the lock of its
# package lists: that wait is ours, with the same bound.
lock_free() { ! lock_holder >/dev/null; }
wait_until --every 1 "$lock_wait" lock_free || :
holder=$(lock_holder) && held "$holder"

err=$(mktemp)
trap 'rm -f "$err"' EXIT
apt_get() {
    local status=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$err" || status=$?
    if ((status != 0)); then
        if holder=$(lock_holder); then
            held "$holder"
        fi
        cat "$err" >&2
        exit "$status"
    fi
    grep -v '^$' "$err" >&2 || :
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
