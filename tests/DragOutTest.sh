#!/usr/bin/env bash
# Drags two files from the explorer's list into another program on a virtual X display, with the
# real mouse: the program receives both files, offered as a copy.
# Usage: DragOutTest.sh <tovaline> <drop receiver>. Needs xvfb-run and xdotool.
set -euo pipefail

exe=$1
receiver=$2
if [ -z "${DISPLAY:-}" ] || [ -z "${DRAG_OUT_INNER:-}" ]; then
    export DRAG_OUT_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/received" ] && cat "$work/received" >&2
    exit 1
}
wait_for() {
    for _ in $(seq 1 300); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset QT_QPA_PLATFORM
mkdir -p "$HOME" "$work/folder"
echo a > "$work/folder/a.txt"
echo b > "$work/folder/b.txt"

"$receiver" > "$work/received" 2>"$work/receiver.log" &
pids+=($!)
"$exe" "$work/folder" > "$work/app.log" 2>&1 &
pids+=($!)
wait_for 'xdotool search --onlyvisible --name "^DropReceiver$" >/dev/null 2>&1' || fail "no receiver"
wait_for 'xdotool search --onlyvisible --name "^Tovaline" >/dev/null 2>&1' || fail "no explorer"
window=$(xdotool search --onlyvisible --name "^Tovaline" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1
# The two rows, at the top of the list right of the tree: select both.
row_x=$((X + 300))
first_y=$((Y + 52))
second_y=$((Y + 74))
xdotool mousemove "$row_x" "$first_y" click 1
sleep 0.3
xdotool keydown shift mousemove "$row_x" "$second_y" click 1 keyup shift
sleep 0.3
# Press on a selected row, hold past the drag delay, move out and over the receiver, drop.
xdotool mousemove "$row_x" "$first_y" mousedown 1
sleep 0.4
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((row_x + step * 10)) $((first_y + step * 5))
    sleep 0.05
done
xdotool mousemove 1100 200
sleep 0.3
xdotool mousemove 1110 210
sleep 0.3
xdotool mouseup 1
wait_for 'grep -q "^proposed" "$work/received"' || fail "the receiver got no drop"
grep -qx "proposed copy" "$work/received" || fail "the drop was not offered as a copy"
grep -qx "file $work/folder/a.txt" "$work/received" || fail "a.txt did not arrive"
grep -qx "file $work/folder/b.txt" "$work/received" || fail "b.txt did not arrive"
[ -e "$work/folder/a.txt" ] && [ -e "$work/folder/b.txt" ] || fail "a dragged file left its folder"
echo "PASS"
