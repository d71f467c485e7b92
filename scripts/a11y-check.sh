#!/usr/bin/env bash
# Reads the main window as an assistive technology does:
#   scripts/a11y-check.sh BUILD_DIR
#   scripts/a11y-check.sh --installed [LIST]
# Starts its own Xvfb, a D-Bus session bus and the AT-SPI bus with its registry, switches
# accessibility on as a screen reader does (org.a11y.Status ScreenReaderEnabled) and hands
# over to scripts/a11y-check.py, run by Debian's /usr/bin/python3 for its python3-pyatspi:
# that script registers its listener, waits until the registry lists it, starts the
# program (BUILD_DIR/app/vantoro, with the version of BUILD_DIR/VERSION, on the sample
# list of the source tree; or the installed /usr/bin/vantoro, with the installed
# package's version, on LIST or the installed sample list) in a folder of its own with
# that list as kanjilst.txt, answers the start-up
# message, finds the columns, the score, the status line and the deal buttons by name and
# role, deals through a button's action and plays a card through the columns' selection,
# and hears the score and the status line change. Then the task bar's text of the window
# (_NET_WM_ICON_NAME) must be the application title. Exits non-zero on any failure.
# Needs xvfb, xauth, dbus-x11, at-spi2-core, python3-pyatspi, xdotool and x11-utils.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
source "$here/scripts/lib.sh"

# --- Inside the X server and the D-Bus session: in_session PROGRAM WORK LIST VERSION ---

app_pid=
stop_children() {
    if [[ -z "$app_pid" && -s "$work/app.pid" ]]; then app_pid=$(<"$work/app.pid"); fi
    if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || :; fi
}

a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1
}

in_session() {
    local program=$1 list=$3 version=$4
    work=$2
    trap stop_children EXIT
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/run"
    chmod 700 "$XDG_RUNTIME_DIR"
    cp "$list" "$work/run/kanjilst.txt"

    # The accessibility bus with its registry, started by the session bus on first use.
    wait_until "$wait_limit" a11y_bus_up || fail "the accessibility bus did not start within $wait_limit s"
    # As a screen reader does when it starts: programs then expose their accessibility.
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status \
        string:ScreenReaderEnabled variant:boolean:true >/dev/null ||
        fail "could not switch the screen reader on"

    # The check starts the program itself, once its listener is registered.
    local status=0
    /usr/bin/python3 "$here/scripts/a11y-check.py" "$program" "$work/run" "$work/app.pid" \
        "$version" ||
        status=$?
    [[ -s "$work/app.pid" ]] && app_pid=$(<"$work/app.pid")
    ((status == 0)) || fail "the window as an assistive technology reads it (see above)"
    check_alive "during the check"

    local main icon
    main=$(wait_window "^Quorlin - Vantoro ${version//./\\.}\$" "main window")
    icon=$(xprop -id "$main" _NET_WM_ICON_NAME)
    [[ "$icon" == '_NET_WM_ICON_NAME(UTF8_STRING) = "Vantoro"' ]] ||
        fail "the task bar's text of the main window is not the application title: $icon"
    note "the task bar reads: $icon"
}

# --- The main part ---

if [[ "${1:-}" == --installed ]] && (($# == 1 || $# == 2)); then
    program=/usr/bin/vantoro
    version=$(dpkg-query -W -f '${Version}' vantoro) || fail "the package vantoro is not installed"
    list=$(realpath "${2:-/usr/share/vantoro/kanjilst.txt}")
elif (($# == 1)) && [[ "$1" != --installed ]]; then
    build=$(cd "$1" && pwd)
    program=$build/app/vantoro
    version=$(cat "$build/VERSION") || fail "$build has no VERSION: configure it again"
    list=$here/data/kanjilst.txt
else
    fail "usage: scripts/a11y-check.sh BUILD_DIR | scripts/a11y-check.sh --installed [LIST]"
fi
for tool in Xvfb xauth dbus-daemon dbus-send xdotool xprop; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (Debian: xvfb xauth dbus-x11 at-spi2-core xdotool x11-utils)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "no pyatspi for /usr/bin/python3 (Debian: python3-pyatspi)"
[[ -x "$program" ]] || fail "no program $program"
[[ -f "$list" ]] || fail "no card list $list"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-a11y.XXXXXX")
filters=()
end_filters() {
    local pid
    for pid in "${filters[@]}"; do kill "$pid" 2>/dev/null || :; done
    rm -rf "$work"
}
trap end_filters EXIT
# No display or session of the caller's is used, and none is needed.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

# The buses' own notices (resource limits, services started, the registry's greeting on
# standard output) are no findings of the check: both streams pass a filter. The filters
# end once every process of the check has closed its end; the script waits for them, so
# that none outlives it, and a process of the check still holding an end is named.
quiet() { grep --line-buffered -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon' || :; }
exec {out}> >(quiet)
filters+=("$!")
exec {err}> >(quiet >&2)
filters+=("$!")
status=0
within 300 with_display 1280x800x24 with_session_bus in_session "$program" "$work" "$list" "$version" \
    1>&"$out" 2>&"$err" || status=$?
exec {out}>&- {err}>&-
filters_ended() { ended "${filters[0]}" && ended "${filters[1]}"; }
if ! wait_until 10 filters_ended; then
    holders=$(for fd in /proc/[0-9]*/fd/[12]; do
        [[ "$(readlink "$fd" 2>/dev/null)" == "$(readlink "/proc/${filters[0]}/fd/0")" ||
            "$(readlink "$fd" 2>/dev/null)" == "$(readlink "/proc/${filters[1]}/fd/0")" ]] || continue
        pid=${fd#/proc/}
        echo "$(cat "/proc/${pid%%/*}/comm" 2>/dev/null) (pid ${pid%%/*})"
    done | sort -u | tr '\n' ' ')
    fail "processes of the check outlived it: ${holders:-?}"
fi
((status == 0)) || exit "$status"
note "passed"
