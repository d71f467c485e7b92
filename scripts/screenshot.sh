#!/usr/bin/env bash
# Takes the screenshots of the main window for the README:
#   scripts/screenshot.sh [BUILD_DIR]
# Without BUILD_DIR, builds the program in build/ first. Runs it under Xvfb in a
# temporary folder with the sample card list, dismisses the start-up message, picks a
# kanji and a pronunciation so the big panels show them, and writes the window to
# docs/screenshot.png and, with QT_SCALE_FACTOR=2, to docs/screenshot-2x.png; and, on a
# list of kanji with long readings made by vantoro-import from KANJIDIC (when it is
# installed), to docs/screenshot-kanjidic.png.
# Needs xvfb, xauth, xdotool and imagemagick.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
source "$here/scripts/lib.sh"

# --- Inside the X server: take_screenshot PROGRAM WORK SCALE OUTPUT [LIST] ---

app_pid=

# The number of colours in a part of the window, given in unscaled window pixels.
colours_in() {
    local w=$(($1 * scale)) h=$(($2 * scale)) x=$(($3 * scale)) y=$(($4 * scale))
    import -window "$main" "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage -format '%k' info:
}

# A picture of a part of the window, for telling when it has changed.
part_of() {
    local w=$(($1 * scale)) h=$(($2 * scale)) x=$(($3 * scale)) y=$(($4 * scale))
    import -window "$main" "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$5"
}

# Clicks a list row and waits until the big panel under the list shows the choice.
pick() {
    local list_x=$1 row=$2 panel_x=$3 panel_w=$4
    part_of "$panel_w" 37 "$panel_x" 183 "$work/before.png"
    # Rows are 13 pixels high at scale 1; the list's text starts 2 pixels in.
    xdotool mousemove --window "$main" $(((list_x + 20) * scale)) $(((24 + 8 + 13 * row) * scale)) click 1
    wait_until "$wait_limit" panel_changed ||
        fail "the panel at x=$panel_x did not change after a click in the list at x=$list_x"
}

# True once the panel of pick has changed since its click.
panel_changed() {
    check_alive "after a click"
    part_of "$panel_w" 37 "$panel_x" 183 "$work/after.png" &&
        ! compare -metric AE "$work/before.png" "$work/after.png" null: 2>/dev/null
}

# True once the kanji column (88,24 97x153) shows text.
column_painted() {
    check_alive "before the window was painted"
    local colours
    colours=$(colours_in 93 149 90 26) || return 1
    ((colours > 8))
}

# True once two captures of the window in a row agree; a.png is the newer.
capture_settled() {
    import -window "$main" "$work/b.png" || exit
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>/dev/null && return 0
    mv "$work/b.png" "$work/a.png"
    return 1
}

take_screenshot() {
    local program=$1 output=$4 list=${5:-$here/data/kanjilst.txt}
    work=$2
    scale=$3
    export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/run"
    chmod 700 "$XDG_RUNTIME_DIR"
    cp "$list" "$work/run/kanjilst.txt"
    trap 'if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || :; fi' EXIT

    (cd "$work/run" && exec env QT_SCALE_FACTOR="$scale" "$program") >"$work/vantoro.log" 2>&1 &
    app_pid=$!
    local message
    message=$(wait_window '^Vantoro$' "start-up message")
    answer_message "$message" "the start-up message"
    main=$(wait_window '^Quorlin - Vantoro 0\.9b$' "main window")

    wait_until "$wait_limit" column_painted || fail "the kanji column stays empty"

    pick 88 2 7 178   # the third kanji, shown in the big kanji panel
    pick 192 5 192 137 # the sixth pronunciation, shown in the panel under it
    xdotool mousemove 0 0 # no hover highlight in the picture

    # Take the picture once two captures in a row agree (the hover highlight is gone).
    import -window "$main" "$work/a.png"
    wait_until "$wait_limit" capture_settled || :
    # Stripped of its time stamps, so an unchanged window gives an unchanged file.
    convert "$work/a.png" -strip "$output"
    echo "screenshot: wrote $output ($(identify -format '%wx%h' "$output"))"
}

# --- The main part ---

for tool in Xvfb xauth xdotool import convert compare identify; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian: xvfb xauth xdotool imagemagick)"
done
if (($# >= 1)); then
    build=$(cd "$1" && pwd)
else
    "$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    build=$here/build
fi
[[ -x "$build/app/vantoro" ]] || fail "no program $build/app/vantoro"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-screenshot.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/docs"
mkdir -p "$work/1" "$work/2"
within 300 with_display 800x600x24 \
    take_screenshot "$build/app/vantoro" "$work/1" 1 "$here/docs/screenshot.png"
within 300 with_display 1600x1200x24 \
    take_screenshot "$build/app/vantoro" "$work/2" 2 "$here/docs/screenshot-2x.png"
# Readings longer than their panel: 生 and 下 have a dozen each, the others several.
if [[ -f /usr/share/edict/kanjidic && -x "$build/import/vantoro-import" ]]; then
    mkdir -p "$work/3"
    printf '生下上出入大早立\n' >"$work/long-readings.txt"
    "$build/import/vantoro-import" kanjidic --only-kanji "$work/long-readings.txt" \
        -o "$work/long-readings-list.txt" 2>/dev/null
    within 300 with_display 800x600x24 take_screenshot "$build/app/vantoro" "$work/3" 1 \
        "$here/docs/screenshot-kanjidic.png" "$work/long-readings-list.txt"
fi
