#!/usr/bin/env bash
# Installs what building and running needs and is missing, builds the programs (the drill
# and the importer, no tests) in build-run/, and starts the drill in demo/ on the sample
# card list. demo/ is made on the first run and kept, so the learner's edits and settings
# stay.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
scripts/install-deps.sh --run
scripts/build.sh build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

mkdir -p demo
[[ -e demo/kanjilst.txt ]] || cp data/kanjilst.txt demo/kanjilst.txt
cd demo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: starting under xvfb-run (invisible)."
    with_display 1280x1024x24 "$here/build-run/app/vantoro"
    exit
fi
exec "$here/build-run/app/vantoro"
