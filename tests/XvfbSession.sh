# Sourced by the window tests that drive the explorer on a virtual X display: a home of the
# test's own in $work (removed at the end), no session bus, and wait_for.
#   xvfb_session_start "$0" "$@"   re-runs the test inside xvfb-run when it is not there yet.

xvfb_session_start() {
    if [ -z "${DISPLAY:-}" ] || [ -z "${XVFB_SESSION_INNER:-}" ]; then
        export XVFB_SESSION_INNER=1
        exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
    fi
    work=$(mktemp -d)
    export HOME=$work/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache
    # No session bus: nothing to wait for at start-up.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
    unset QT_QPA_PLATFORM
    # The programs are ended by a signal: what they hold then is no leak.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    mkdir -p "$HOME" "$XDG_DATA_HOME"
}

# Waits up to 30 s for a condition (a command line).
wait_for() {
    for _ in $(seq 1 300); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Runs a program in the background: it is ended, and $work removed, when the test ends (after
# xvfb_session_start, for tests that call xvfb_end_with_session).
session_pids=()
start_program() {
    "$@" &
    session_pids+=($!)
}
xvfb_end_with_session() {
    trap 'for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
}
# Says why the test failed, with the logs named (files in $work), and ends it.
fail_with_logs() {
    local why=$1
    shift
    echo "FAIL: $why" >&2
    for log in "$@"; do
        [ -f "$work/$log" ] && { echo "--- $log" >&2; cat "$work/$log" >&2; }
    done
    exit 1
}

# Drags with the real mouse from the drag sender's window (at 1000,100, 250 wide) to pX pY:
# presses, moves out in steps, rests over the target, drops.
drag_from_sender_to() {
    local to_x=$1 to_y=$2
    xdotool mousemove 1120 220 mousedown 1
    sleep 0.2
    for step in 1 2 3 4 5; do
        xdotool mousemove $((1120 - step * 10)) $((220 + step * 2))
        sleep 0.05
    done
    xdotool mousemove "$to_x" "$to_y"
    sleep 0.3
    xdotool mousemove $((to_x + 3)) $((to_y + 1))
    sleep 0.3
    xdotool mouseup 1
}
