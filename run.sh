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
    with_display 1280x1024x24 "$drill"
    exit
fi
exec "$drill"
