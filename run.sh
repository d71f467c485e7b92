#!/usr/bin/env bash
# Installs what building and running needs and is missing, builds the programs (the drill
# and the importer, no tests) in build-run/, and starts the drill in demo/ on the sample
# card list: on the desktop's display, or where there is none (a container, a server) on a
# virtual X display of its own, which it says; Ctrl+C ends the drill and the display.
# demo/ is made on the first run and kept, so the learner's edits and settings stay.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
scripts/install-deps.sh --run
scripts/build.sh build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

# VANTORO_RUN_DRILL names a program started in place of the drill, in demo/ and under the
# same display, so that a check of this script can end on its own.
drill=${VANTORO_RUN_DRILL:-$here/build-run/app/vantoro}

mkdir -p demo
[[ -e demo/kanjilst.txt ]] || cp data/kanjilst.txt demo/kanjilst.txt
cd demo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    note "no display found: starting the drill under a virtual X display (Xvfb), invisible." \
        "Ctrl+C ends it."
    # This shell stays to end the X server after the drill. Ctrl+C reaches the drill, which
    # ends its session on it; the shell, even as a container's first process (which gets no
    # signal it has no handler for), then ends the server and removes its files.
    if (($$ != 1)); then
        with_display 1280x1024x24 "$drill"
        exit
    fi
    # As a container's first process, this shell is the one process that a stop of the
    # container signals (SIGTERM; SIGHUP too): it passes them on to the drill, which ends
    # its session as on Ctrl+C, rather than leave it to be killed unsaved. A handler runs
    # only while the shell waits with wait, so the session runs in the background, and
    # Ctrl+C, which the drill catches itself, only wakes the shell.
    drill_pid=$(mktemp "${TMPDIR:-/tmp}/vantoro-drill.XXXXXX")
    # shellcheck disable=SC2317 # called by the traps
    pass_on() { [[ ! -s "$drill_pid" ]] || kill "-$1" "$(<"$drill_pid")" 2>/dev/null || :; }
    trap 'pass_on TERM' TERM
    trap 'pass_on HUP' HUP
    trap : INT
    # shellcheck disable=SC2016 # the inner shell expands them
    with_display 1280x1024x24 sh -c 'echo "$$" >"$0" && exec "$@"' "$drill_pid" "$drill" &
    session=$!
    while ! ended "$session"; do wait "$session" || :; done
    status=0
    wait "$session" || status=$?
    rm -f "$drill_pid"
    exit "$status"
fi
exec "$drill"
