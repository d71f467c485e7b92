# shellcheck shell=bash
# Sourced by the project's shell scripts: their messages, waiting on a condition with an
# upper bound, a command run under an X server or a D-Bus session bus of its own, and the
# driving of the program's windows under that X server.
#
# Messages start with script_tag, the calling script's name without .sh unless the caller
# set it first (a script that does one part of another's work speaks in its name).
script_tag=${script_tag:-$(basename "$0" .sh)}
wait_limit=${wait_limit:-60} # seconds: an upper bound for anything to appear, never a pause

complain() { echo "$script_tag: FAILED: $*" >&2; }
fail() {
    complain "$@"
    exit 1
}
note() { echo "$script_tag: $*"; }

# drill_of PID: the drill that a launcher started as PID. The launcher ends in the
# importer's lock, which holds the list folder's lock, starts the drill as its child and
# waits for it; prints the child's process id, or PID itself when it has no child.
drill_of() {
    local children stat pid ppid
    if [[ -r /proc/$1/task/$1/children ]]; then
        read -r children _ <"/proc/$1/task/$1/children" || :
    else
        for stat in /proc/[0-9]*/stat; do
            read -r pid _ _ ppid _ <"$stat" 2>/dev/null || continue
            [[ "$ppid" == "$1" ]] && children=$pid && break
        done
    fi
    echo "${children:-$1}"
}

# wait_until [--every SECONDS] LIMIT COMMAND...: runs COMMAND (a function too) until it
# succeeds, every tenth of a second or as given, and fails once LIMIT seconds have passed.
# COMMAND runs in this shell, so a fail in it ends the script.
wait_until() {
    local every=0.1
    if [[ "$1" == --every ]]; then
        every=$2
        shift 2
    fi
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep "$every"
    done
}

# True once the process PID is gone.
ended() { ! kill -0 "$1" 2>/dev/null; }

# Removes the scratch folder DIR after a run that ended with STATUS 0; after any other, it
# is kept for a look and its place is said.
remove_or_keep() {
    if (($1 == 0)); then
        rm -rf "$2"
    else
        echo "$script_tag: files kept in $2" >&2
    fi
}

# Installs the Debian packages named, as root or through sudo (install-deps.sh).
install_missing() {
    note "missing Debian packages: $*"
    "$(dirname "${BASH_SOURCE[0]}")/install-deps.sh" --packages "$@" || fail "cannot install $*"
}

# The functions below that run a COMMAND (a function too) do so in a subshell with errexit
# on, so that its traps and exits stay in it. Bash ignores errexit in everything run from
# a condition (if, while, ||, &&), even in a subshell that sets it again, so each of them
# is called as a statement of its own, never as a condition.

# run_apart COMMAND...: runs COMMAND and sets apart_status to its status.
run_apart() {
    local errexit=
    [[ $- == *e* ]] && errexit=1
    set +e
    (
        set -e
        "$@"
    )
    apart_status=$?
    [[ -z "$errexit" ]] || set -e
}

# within SECONDS COMMAND...: runs COMMAND in a process group of its own and returns its
# status; once SECONDS have passed the whole group is sent SIGTERM, and SIGKILL 10 s
# later, and the status is 124, as timeout(1) does for a program.
within() {
    local limit=$1 pid status=0
    shift
    set -m
    run_and_exit "$@" &
    pid=$!
    set +m
    if ! wait_until "$limit" ended "$pid"; then
        kill -TERM -- "-$pid" 2>/dev/null || :
        wait_until 10 ended "$pid" || kill -KILL -- "-$pid" 2>/dev/null || :
        wait "$pid" 2>/dev/null || :
        return 124
    fi
    wait "$pid" || status=$?
    return "$status"
}
run_and_exit() {
    run_apart "$@"
    exit "$apart_status"
}

# A line in FILE, written by the process PID once it is ready; fails when PID ended first.
line_from() {
    [[ "$(wc -l <"$1")" -ge 1 ]] && return 0
    ended "$2" && fail "$3 did not start"
    return 1
}

# with_display SCREEN COMMAND...: starts an X server of its own (Xvfb, screen 0 of
# SCREEN, e.g. 1024x768x24, the first free display number, a cookie only this run knows,
# no TCP), runs COMMAND with DISPLAY and XAUTHORITY set for it, and returns its status.
# Where the session has no XDG_RUNTIME_DIR (a container, su), COMMAND gets a folder of the
# display's, so that Qt neither warns nor leaves a runtime folder of its own in /tmp.
# The server runs in a process group of its own: Ctrl+C in the terminal reaches COMMAND,
# which may still need the display to end, and not the server, which the end of the
# session stops. The server and its files are gone on every way out.
with_display() {
    run_apart display_session "$@"
    return "$apart_status"
}
display_session() {
    local screen=$1
    shift
    session_dir=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-x.XXXXXX")
    session_pid=
    trap end_session EXIT
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server takes every cookie in its file, whatever display the entry names.
    : >"$session_dir/auth"
    : >"$session_dir/display"
    xauth -q -f "$session_dir/auth" add :0 . "$cookie"
    set -m
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" -auth "$session_dir/auth" \
        3>"$session_dir/display" >/dev/null 2>&1 &
    session_pid=$!
    set +m
    wait_until "$wait_limit" line_from "$session_dir/display" "$session_pid" Xvfb ||
        fail "Xvfb gave no display within $wait_limit s"
    local display
    display=:$(<"$session_dir/display")
    xauth -q -f "$session_dir/auth" add "$display" . "$cookie"
    if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
        mkdir -m 700 "$session_dir/runtime"
        export XDG_RUNTIME_DIR=$session_dir/runtime
    fi
    DISPLAY=$display XAUTHORITY=$session_dir/auth run_apart "$@"
    exit "$apart_status"
}

# with_session_bus COMMAND...: starts a D-Bus session bus of its own, runs COMMAND with
# DBUS_SESSION_BUS_ADDRESS set for it (and no other bus's variables), and returns its
# status. Services the bus starts get the environment it was started in. The bus is gone
# on every way out.
with_session_bus() {
    run_apart bus_session "$@"
    return "$apart_status"
}
bus_session() {
    session_dir=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-bus.XXXXXX")
    session_pid=
    trap end_session EXIT
    : >"$session_dir/address"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$session_dir/address" &
    session_pid=$!
    wait_until "$wait_limit" line_from "$session_dir/address" "$session_pid" "the D-Bus session bus" ||
        fail "the D-Bus session bus gave no address within $wait_limit s"
    unset DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE
    DBUS_SESSION_BUS_ADDRESS=$(<"$session_dir/address") run_apart "$@"
    exit "$apart_status"
}

# The EXIT trap of a session: ends its server and removes its files.
end_session() {
    if [[ -n "$session_pid" ]]; then
        kill "$session_pid" 2>/dev/null || :
        wait "$session_pid" 2>/dev/null || :
    fi
    rm -rf "$session_dir"
}

# --- The program's windows under the X server. The caller sets app_pid to the program it
# started, with its output going to $work/vantoro.log.
# shellcheck disable=SC2154 # app_pid and work are the caller's

# Fails when the program under test has ended before its time, showing what it printed.
check_alive() {
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "--- program output:" >&2
        cat "$work/vantoro.log" >&2 || :
        fail "the program ended $1"
    fi
}

# Prints the id of the first visible window whose title matches the pattern; polls, and
# fails once wait_limit has passed.
wait_window() {
    local pattern=$1 what=$2 id=
    wait_until "$wait_limit" window_found || fail "no $what (window title matching $pattern) within $wait_limit s"
    echo "$id"
}
window_found() {
    check_alive "while waiting for $what"
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || :
    [[ -n "$id" ]]
}

# Answers a message window with Enter and waits until it is gone. The key is sent again
# each second while the window stays: a message mapped a moment ago may not take keys yet.
answer_message() {
    local window=$1 what=$2 next=0
    wait_until "$wait_limit" message_gone || fail "$what did not close within $wait_limit s of Enter"
}
message_gone() {
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    check_alive "while answering $what"
    if ((SECONDS >= next)); then
        # xdotool may report an X error for the key release: the message is already gone.
        xdotool key --window "$window" Return 2>/dev/null || :
        next=$((SECONDS + 1))
    fi
    return 1
}

# Starts openbox and waits until it manages the screen, so that windows get the keyboard
# focus and are closed the way a learner closes them. Sets wm_pid.
start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until "$wait_limit" wm_ready || fail "the window manager did not start within $wait_limit s"
}
wm_ready() {
    wmctrl -m >/dev/null 2>&1 && return 0
    kill -0 "$wm_pid" 2>/dev/null || fail "the window manager did not start: $(cat "$work/openbox.log")"
    return 1
}
