# Sourced by the scripts that drive the program under Xvfb. The caller defines
# wait_limit (seconds) and fail MESSAGE, and sets app_pid to the program it started, with
# its output going to $work/vantoro.log.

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
    local pattern=$1 what=$2 id deadline=$((SECONDS + wait_limit))
    while ((SECONDS < deadline)); do
        check_alive "while waiting for $what"
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || :
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    fail "no $what (window title matching $pattern) within $wait_limit s"
}

# Answers a message window with Enter and waits until it is gone. The key is sent again
# each second while the window stays: a message mapped a moment ago may not take keys yet.
answer_message() {
    local window=$1 what=$2 deadline=$((SECONDS + wait_limit)) next=0
    while xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; do
        check_alive "while answering $what"
        ((SECONDS < deadline)) || fail "$what did not close within $wait_limit s of Enter"
        if ((SECONDS >= next)); then
            # xdotool may report an X error for the key release: the message is already gone.
            xdotool key --window "$window" Return 2>/dev/null || :
            next=$((SECONDS + 1))
        fi
        sleep 0.1
    done
}
