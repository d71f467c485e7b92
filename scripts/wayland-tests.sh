#!/usr/bin/env bash
# Runs the drill in a Wayland session:
#   scripts/wayland-tests.sh BUILD_DIR [ROOT_DIR]
# Starts a headless Weston compositor of its own (its own runtime folder and socket,
# ended by its process id afterwards) and, under it:
# - runs the window tests of BUILD_DIR again on Qt's Wayland platform: tst_mainwindow and
#   tst_drill, which answer their messages in-process as they do offscreen, so the real
#   platform plugin creates, shows and paints the window and its messages. The cases that
#   need keyboard focus skip themselves, since a headless compositor has no keyboard, and
#   so does the check of the window's position, which the compositor chooses.
# - starts the launcher of the unpacked package in ROOT_DIR (when not given, BUILD_DIR's
#   own installation into a temporary root, the files the package is made of) as the
#   desktop of a Wayland session would, and checks in its
#   Wayland protocol log (WAYLAND_DEBUG=1) that the start-up message reaches the
#   compositor as a toplevel titled "Vantoro", is configured by it and painted.
# Exits non-zero with a message on any failure.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
tests=(tst_mainwindow tst_drill)

(($# == 1 || $# == 2)) || fail "usage: $0 BUILD_DIR [ROOT_DIR]"
[[ -d "$1" ]] || fail "no build folder $1"
build=$(cd "$1" && pwd)
for test in "${tests[@]}"; do
    [[ -x "$build/tests/$test" ]] || fail "$build/tests/$test is not built"
done

# The compositor and Qt's Wayland platform plugin, each a Debian package of its own.
missing=()
command -v weston >/dev/null || missing+=(weston)
[[ "$(dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null)" == "install ok installed" ]] ||
    missing+=(qt6-wayland)
((${#missing[@]} == 0)) || install_missing "${missing[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-wayland.XXXXXX")
weston_pid=
app_pid=
cleanup() {
    local status=$?
    if [[ -n "$app_pid" ]]; then kill -KILL "$app_pid" 2>/dev/null || :; fi
    if [[ -n "$weston_pid" ]]; then
        kill "$weston_pid" 2>/dev/null || :
        wait "$weston_pid" 2>/dev/null || :
    fi
    remove_or_keep "$status" "$work"
}
trap cleanup EXIT

# A session of its own, with no X display for anything to fall back on.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=vantoro-wayland-$$
export XDG_SESSION_TYPE=wayland
unset DISPLAY QT_QPA_PLATFORM

note "starting a headless Weston compositor on the socket $WAYLAND_DISPLAY"
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
weston_listens() {
    [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]] && return 0
    kill -0 "$weston_pid" 2>/dev/null ||
        fail "weston did not start: $(cat "$work/weston.out" "$work/weston.log" 2>/dev/null)"
    return 1
}
wait_until "$wait_limit" weston_listens || fail "weston made no socket within $wait_limit s"

for test in "${tests[@]}"; do
    note "running $test on Qt's Wayland platform"
    log=$work/$test.log
    if (cd "$work" && QT_QPA_PLATFORM=wayland QT_ASSUME_STDERR_HAS_CONSOLE=1 \
        timeout --kill-after=10 900 "$build/tests/$test") >"$log" 2>&1; then
        note "$test: $(grep '^Totals:' "$log")"
    else
        grep -E '^(FAIL!|   |QFATAL|Totals:)' "$log" >&2 || tail -n 30 "$log" >&2
        fail "$test failed on the Wayland platform (its output: $log)"
    fi
done

if (($# == 2)); then
    root=$(cd "$2" && pwd)
else
    note "installing $build into a temporary root"
    root=$work/root
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
        fail "cmake --install failed: $(cat "$work/install.log")"
fi
[[ -x "$root/usr/bin/vantoro-launcher" ]] || fail "no launcher in $root/usr/bin"

# True once the protocol log shows the start-up message as a toplevel titled "Vantoro"
# that the compositor configured and that then got a buffer on its surface. Requests are
# the lines with "->", events from the compositor the others.
message_painted() {
    awk '
        function id(line, interface,   s) {
            s = line
            sub(".*" interface "@", "", s)
            sub(/[^0-9].*/, "", s)
            return s
        }
        /-> xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {
            surface_of[id($0, "xdg_surface")] = id($0, "wl_surface")
        }
        /-> xdg_surface@[0-9]+\.get_toplevel\(/ {
            xdg_surface_of[id($0, "xdg_toplevel")] = id($0, "xdg_surface")
        }
        /-> xdg_toplevel@[0-9]+\.set_title\("Vantoro"\)/ { titled[id($0, "xdg_toplevel")] = 1 }
        !/->/ && /xdg_toplevel@[0-9]+\.configure\(/ {
            toplevel = id($0, "xdg_toplevel")
            if (toplevel in titled)
                configured[surface_of[xdg_surface_of[toplevel]]] = 1
        }
        /-> wl_surface@[0-9]+\.attach\(wl_buffer@/ {
            if (id($0, "wl_surface") in configured)
                attached[id($0, "wl_surface")] = 1
        }
        /-> wl_surface@[0-9]+\.commit\(\)/ {
            if (id($0, "wl_surface") in attached) {
                found = 1
                exit
            }
        }
        END { exit !found }
    ' "$1"
}

note "starting the unpacked launcher in the Wayland session, WAYLAND_DEBUG=1"
export HOME=$work/home XDG_DATA_HOME=$work/data
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME"
WAYLAND_DEBUG=1 "$root/usr/bin/vantoro-launcher" >"$work/launcher.log" 2>&1 &
app_pid=$! # the launcher ends in the lock that starts the program and waits for it
launcher_painted() {
    message_painted "$work/launcher.log" && return 0
    if ! kill -0 "$app_pid" 2>/dev/null; then
        tail -n 30 "$work/launcher.log" >&2
        fail "the program ended before its start-up message reached the compositor"
    fi
    return 1
}
wait_until --every 0.2 "$wait_limit" launcher_painted ||
    fail "no toplevel titled Vantoro was configured and painted within $wait_limit s (log: $work/launcher.log)"
drill_pid=$(drill_of "$app_pid")
[[ "$(readlink -f "/proc/$drill_pid/exe")" == "$(readlink -f "$root/usr/bin/vantoro")" ]] ||
    fail "the running program is not the unpacked $root/usr/bin/vantoro"
note "the start-up message reached the compositor as the toplevel \"Vantoro\" and was painted"

# The message waits for a key the headless compositor cannot send: the program is ended.
kill -TERM "$app_pid" 2>/dev/null || :
wait_until "$wait_limit" ended "$app_pid" || :
kill -KILL "$app_pid" 2>/dev/null || :
wait "$app_pid" 2>/dev/null || :
app_pid=
note "all Wayland checks passed"
