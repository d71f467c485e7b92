#!/usr/bin/env bash
# Checks ./run.sh where there is no display, as the first process of a container (a PID
# namespace of its own, by unshare):
#   scripts/run-check.sh
# First with a stand-in for the drill that looks at its display and ends: the script must
# say that the drill runs invisibly under Xvfb and that Ctrl+C ends it, and leave no X
# server or file behind. Then the real drill, started by a stand-in that names its
# display, there and again from a plain terminal: once its start-up notice is answered,
# SIGINT to the process group, as Ctrl+C sends it, and in the container SIGTERM to its
# first process, as a stop of the container sends it, must end every process within a
# bound, with status 0 and no word after the line that says how to end it. Run as root,
# or as a user: in a user namespace, or through sudo where the kernel refuses one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib.sh
source "$here/scripts/lib.sh"
for tool in unshare xdotool xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian: util-linux, xdotool, x11-utils)"
done
# Root makes the PID namespace itself and a user in a user namespace of their own. Where
# the kernel refuses a user namespace (in a chroot, or under a container's seccomp
# policy), sudo makes the PID namespace and the user's own ids run in it, as test.sh's
# other steps that need root do.
if ((EUID == 0)); then
    namespace=root
elif unshare --user --map-root-user true 2>/dev/null; then
    namespace=user
else
    command -v sudo >/dev/null || fail "the kernel refuses a user namespace here: run as root or install sudo"
    note "the kernel refuses a user namespace here: the PID namespace is made through sudo"
    sudo -v || fail "sudo refused: the PID namespace needs root here"
    namespace=sudo
fi

# first_process COMMAND...: runs COMMAND as the first process of a PID namespace of its
# own, as a container starts it, in this environment and with this user's ids.
first_process() {
    case $namespace in
        root) unshare --pid --fork --mount-proc "$@" ;;
        user) unshare --user --map-root-user --pid --fork --mount-proc "$@" ;;
        sudo)
            # sudo starts its command with an environment of its own: this one is handed over.
            local environment=()
            mapfile -d '' environment < <(env -0)
            sudo -n env -i "${environment[@]}" unshare --pid --fork --mount-proc \
                setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups "$@"
            ;;
    esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-run-check.XXXXXX")
run_pid=
stop_run() {
    local status=$?
    [[ -z "$run_pid" ]] || kill -KILL -- "-$run_pid" 2>/dev/null || :
    remove_or_keep "$status" "$work"
}
trap stop_run EXIT
mkdir "$work/tmp"

# --- A stand-in that ends: the display is there, the words are true, nothing is left.
cat >"$work/look" <<'STANDIN'
#!/bin/sh
{ echo "folder $(basename "$PWD")"; xdpyinfo >/dev/null 2>&1 && echo "display $DISPLAY"; } >"$REPORT"
STANDIN
chmod +x "$work/look"
status=0
(
    cd "$here"
    unset DISPLAY WAYLAND_DISPLAY
    TMPDIR=$work/tmp REPORT=$work/report VANTORO_RUN_DRILL=$work/look first_process ./run.sh
) >"$work/run.out" 2>&1 || status=$?
((status == 0)) || fail "run.sh with a stand-in exited $status: $(tail -n 20 "$work/run.out")"
grep -q '^folder demo$' "$work/report" || fail "the drill was not started in demo/: $(cat "$work/report")"
grep -q '^display :' "$work/report" || fail "the drill had no working display: $(cat "$work/report")"
grep -q 'under a virtual X display (Xvfb), invisible. Ctrl+C ends it.' "$work/run.out" ||
    fail "run.sh did not say how the drill runs: $(tail -n 5 "$work/run.out")"
[[ -z "$(ls -A "$work/tmp")" ]] || fail "run.sh left files: $(ls -A "$work/tmp")"
note "as a container's first process, run.sh started the drill's stand-in on Xvfb"

# --- The real drill, ended with its main window open: by Ctrl+C, as a learner ends it, in
# a container (run.sh as its first process) and in a terminal without a display (an ssh
# session, say); and by a stop of the container, SIGTERM to its first process alone. The
# session has no XDG_RUNTIME_DIR, as in a container or under su.
cat >"$work/drill" <<STANDIN
#!/bin/sh
echo "\$DISPLAY \$XAUTHORITY" >"\$REPORT"
exec "$here/build-run/app/vantoro"
STANDIN
chmod +x "$work/drill"
# ends_all WHERE HOW: starts run.sh there and ends it so ("Ctrl+C" or "a stop").
ends_all() {
    local where=$1 how=$2
    : >"$work/report"
    set -m
    (
        cd "$here"
        unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR
        export TMPDIR=$work/tmp REPORT=$work/report VANTORO_RUN_DRILL=$work/drill
        if [[ $where == "in a terminal" ]]; then exec ./run.sh; fi
        first_process ./run.sh
    ) >"$work/vantoro.log" 2>&1 &
    run_pid=$!
    set +m
    app_pid=$run_pid
    wait_until "$wait_limit" reported || fail "$where, the drill did not start within $wait_limit s"
    read -r DISPLAY XAUTHORITY <"$work/report"
    export DISPLAY XAUTHORITY
    local message
    message=$(wait_window '^Vantoro$' "start-up message")
    answer_message "$message" "the start-up message"
    wait_window '^Quorlin - Vantoro ' "main window" >/dev/null
    if [[ $how == Ctrl+C ]]; then
        kill -INT -- "-$run_pid"
    else
        kill -TERM "$(first_of "$run_pid")"
    fi
    wait_until 20 all_ended ||
        fail "$where, 20 s after $how, processes are left: $(pgrep -a -g "$run_pid"; pgrep -a -f "$work/tmp/")"
    local status=0
    wait "$run_pid" 2>/dev/null || status=$?
    run_pid=
    unset DISPLAY XAUTHORITY
    # (Qt would make its runtime folder there too, were it not given one in the display's.)
    [[ -z "$(ls -A "$work/tmp")" ]] || fail "$where, files are left after $how: $(ls -A "$work/tmp")"
    # The drill ends its session on the signal and exits 0, and nothing is said after the
    # line that tells how to end it: no warning of Qt's, no lost display.
    ((status == 0)) || fail "$where, run.sh exited $status after $how: $(tail -n 5 "$work/vantoro.log")"
    local after
    after=$(sed '1,/Ctrl+C ends it\.$/d' "$work/vantoro.log")
    [[ -z "$after" ]] || fail "$where, run.sh said more after starting the drill: $after"
    note "$where, $how ended the drill, the X server and run.sh"
}
# first_of PID: the first process of the PID namespace that PID started: its descendant
# whose process id in its own namespace is 1.
first_of() {
    local status pid ppid
    for status in /proc/[0-9]*/status; do
        [[ "$(awk '/^NSpid:/ { print (NF > 2 ? $NF : 0) }' "$status" 2>/dev/null)" == 1 ]] || continue
        pid=${status#/proc/}
        pid=${pid%/status}
        ppid=$pid
        while ((ppid > 1)) && [[ $ppid != "$1" ]]; do
            read -r _ _ _ ppid _ <"/proc/$ppid/stat" 2>/dev/null || ppid=0
        done
        [[ $ppid == "$1" ]] && echo "$pid" && return 0
    done
    fail "no first process of a PID namespace under $1"
}
reported() {
    [[ -s "$work/report" ]] || { ended "$run_pid" && fail "run.sh ended: $(tail -n 20 "$work/vantoro.log")"; }
}
# The X server puts itself in a group of its own in a PID namespace, and run.sh starts it
# in one elsewhere: it is found by its files' folder on its command line.
all_ended() { ! kill -0 -- "-$run_pid" 2>/dev/null && ! pgrep -f "$work/tmp/" >/dev/null; }
ends_all "as a container's first process" Ctrl+C
ends_all "as a container's first process" "a stop"
ends_all "in a terminal" Ctrl+C
note "passed"
