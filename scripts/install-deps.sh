#!/usr/bin/env bash
# Installs the Debian packages that are not installed yet:
#   install-deps.sh [--run]          the [run] part of debian-packages.txt (building and
#                                    running), or without --run every part
#   install-deps.sh --packages P...  the packages named
# Does nothing (and needs no root) when everything is already there; otherwise installs
# as root, or through sudo. It says one line a phase; apt's own output goes to a log in
# ${TMPDIR:-/tmp} that it names, and a failure shows the log's end. Another package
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

sudo=()
if ((EUID != 0)); then
    command -v sudo >/dev/null || {
        echo "error: run as root or install sudo to get: ${missing[*]}" >&2
        exit 1
    }
    # sudo starts apt-get with an environment of its own: the front end is handed over on
    # its command line, or debconf would ask its questions (or fail to start one).
    sudo=(sudo DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive

# apt waits for the dpkg lock itself (DPkg::Lock::Timeout), but not for the lock of its
# package lists: that wait is ours, with the same bound.
lock_free() { ! lock_holder >/dev/null; }
wait_until --every 1 "$lock_wait" lock_free || :
holder=$(lock_holder) && held "$holder"

# apt's and dpkg's output, hundreds of lines even with -qq, goes to a log that is kept
# and named; the terminal gets one line a phase, and the log's end when a phase fails.
log=$(mktemp "${TMPDIR:-/tmp}/vantoro-install-deps.XXXXXX.log")
apt_get() {
    local status=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" </dev/null >>"$log" 2>&1 ||
        status=$?
    if ((status != 0)); then
        if holder=$(lock_holder); then
            held "$holder"
        fi
        echo "--- the end of $log:" >&2
        tail -n 25 "$log" >&2
        complain "apt-get $1 (status $status; its whole output: $log)"
        exit "$status"
    fi
}
count="${#missing[@]} package"
((${#missing[@]} == 1)) || count+=s
note "installing $count: ${missing[*]} (apt's output: $log)"
note "reading the package lists${sudo:+ (through sudo)}"
apt_get update -q
note "downloading and installing the packages"
apt_get install -y -q --no-install-recommends "${missing[@]}"
note "done"
