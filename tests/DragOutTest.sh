#!/usr/bin/env bash
# Drags two files from the explorer's list into another program on a virtual X display, with the
# real mouse: the program receives both files, offered as a copy.
# Usage: DragOutTest.sh <tovaline> <drop receiver>. Needs xvfb-run and xdotool.
set -euo pipefail

exe=$1
receiver=$2
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"

xvfb_end_with_session
fail() { fail_with_logs "$1" received; }

mkdir -p "$work/folder"
echo a > "$work/folder/a.txt"
echo b > "$work/folder/b.txt"

start_program "$receiver" > "$work/received" 2>"$work/receiver.log"
start_program "$exe" "$work/folder" > "$work/app.log" 2>&1
explorer=$!
wait_for 'xdotool search --onlyvisible --name "^DropReceiver$" >/dev/null 2>&1' || fail "no receiver"
# Found by its process: the caption is the folder shown.
wait_for 'xdotool search --onlyvisible --pid "$explorer" >/dev/null 2>&1' || fail "no explorer"
window=$(xdotool search --onlyvisible --pid "$explorer" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1
# The two rows, at the top of the list right of the tree, below the menu, the toolbar, the strip
# with the search box and the list's header: select both.
row_x=$((X + 300))
first_y=$((Y + 126))
second_y=$((Y + 148))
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
