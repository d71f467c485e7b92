#!/usr/bin/env bash
# Installs what is missing, builds, and starts the drill in demo/ on the sample card list.
# demo/ is made on the first run and kept, so the learner's edits and settings stay.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

mkdir -p demo
[[ -e demo/kanjilst.txt ]] || cp data/kanjilst.txt demo/kanjilst.txt
cd demo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: starting under xvfb-run (invisible)."
    exec xvfb-run -a "$here/build/app/vantoro"
fi
exec "$here/build/app/vantoro"
