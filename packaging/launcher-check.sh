#!/usr/bin/env bash
# Starts the launcher of an unpacked package or of an installation into a folder under an
# X server of its own, as a learner starting it from the menu would:
#   packaging/launcher-check.sh ROOT_DIR WORK_DIR VERSION
# ROOT_DIR holds usr/bin/vantoro-launcher and the rest of the package; VERSION is the one
# the window's title names. The first run is in a fresh home folder in WORK_DIR, which
# also takes the logs and the screenshot; the start-up message is dismissed with Enter,
# the first study set must be painted, and the main window is closed through the window
# manager, which must leave the settings in the per-user folder. Exits non-zero with a
# message on any failure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib.sh
source "$here/../scripts/lib.sh"
message_title='^Vantoro$'

app_pid=
wm_pid=
stop_children() {
    if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || :; fi
    if [[ -n "$wm_pid" ]]; then kill "$wm_pid" 2>/dev/null || :; fi
}

# True once the kanji column of the main window (a list box at 88,24, 97x153 in the
# window) shows text, not just its background.
column_painted() {
    check_alive "before the main window was painted"
    import -window "$main" "$work/main.png" 2>/dev/null || return 1
    local colours
    colours=$(convert "$work/main.png" -crop 93x149+90+26 +repage -format '%k' info:) || exit
    ((colours > 8))
}

check_launcher() {
    local root=$1 version=$3
    work=$2
    local folder=$work/gui-data/vantoro
    local installed_list=$root/usr/share/vantoro/kanjilst.txt
    trap stop_children EXIT

    export HOME=$work/gui-home XDG_DATA_HOME=$work/gui-data
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$work/gui-runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"

    start_window_manager

    note "starting the unpacked launcher with a fresh home folder"
    "$root/usr/bin/vantoro-launcher" >"$work/vantoro.log" 2>&1 &
    app_pid=$! # the launcher ends in the lock that starts the program and waits for it

    message=$(wait_window "$message_title" "start-up message")
    answer_message "$message" "the start-up message"
    main=$(wait_window "^Quorlin - Vantoro ${version//./\\.}\$" "main window")
    if xdotool search --onlyvisible --name "$message_title" >/dev/null 2>&1; then
        fail "the start-up message is still open after Enter"
    fi
    xwininfo -id "$main" | grep -q 'Map State: IsViewable' || fail "the main window is not mapped"

    drill_pid=$(drill_of "$app_pid")
    [[ "$(readlink -f "/proc/$drill_pid/exe")" == "$(readlink -f "$root/usr/bin/vantoro")" ]] ||
        fail "the running program is not the unpacked $root/usr/bin/vantoro"
    [[ "$(readlink -f "/proc/$drill_pid/cwd")" == "$(readlink -f "$folder")" ]] ||
        fail "the program does not run in the per-user folder $folder"
    [[ -f "$folder/kanjilst.txt" ]] || fail "the launcher made no $folder/kanjilst.txt"
    cmp -s "$folder/kanjilst.txt" "$installed_list" ||
        fail "$folder/kanjilst.txt differs from the installed sample list"

    # The first study set was dealt. Polled: the first paint may lag.
    wait_until --every 0.2 "$wait_limit" column_painted ||
        fail "the kanji column stays empty (screenshot: $work/main.png)"
    note "main window shown with the first study set in $folder"

    wmctrl -i -c "$main" || fail "wmctrl could not ask the main window to close"
    wait_until "$wait_limit" ended "$app_pid" ||
        fail "the program did not end within $wait_limit s of closing its window"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    ((status == 0)) || fail "the program ended with status $status: $(cat "$work/vantoro.log")"
    [[ -f "$folder/Vantoro.ini" ]] || fail "closing the window wrote no $folder/Vantoro.ini"
    grep -q '^spnNumStudy=' "$folder/Vantoro.ini" ||
        fail "$folder/Vantoro.ini holds no settings: $(cat "$folder/Vantoro.ini")"
    note "window closed, settings saved to $folder/Vantoro.ini"
}

(($# == 3)) || fail "usage: $0 ROOT_DIR WORK_DIR VERSION"
within 300 with_display 1024x768x24 check_launcher "$@"
