#!/usr/bin/env bash
# Drops two files from another program on the explorer's drop area on a virtual X display, with
# the real mouse and keys: the transfer menu comes up, "copy new" (its C key) copies the files
# into the tree's folder, and the sources stay.
# Usage: DropAreaTest.sh <tovaline> <drag sender>. Needs xvfb-run and xdotool.
set -euo pipefail

exe=$1
sender=$2
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"
xvfb_end_with_session
fail() { fail_with_logs "$1" app.log sender.out sender.log; }

mkdir -p "$work/folder" "$work/src/sub"
echo a > "$work/src/a.txt"
echo b > "$work/src/sub/Makefile"

start_program "$exe" "$work/folder" > "$work/app.log" 2>&1
explorer=$!
start_program "$sender" "$work/src/a.txt" "$work/src/sub" > "$work/sender.out" 2>"$work/sender.log"
wait_for 'xdotool search --onlyvisible --name "^DragSender$" >/dev/null 2>&1' || fail "no sender"
# Found by its process: the caption is the folder shown.
wait_for 'xdotool search --onlyvisible --pid "$explorer" >/dev/null 2>&1' || fail "no explorer"
window=$(xdotool search --onlyvisible --pid "$explorer" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1

# The drop area: the strip under the list, above the status bar and the tab pane.
to_x=$((X + WIDTH * 2 / 3))
to_y=$((Y + HEIGHT - 67))
drag_from_sender_to "$to_x" "$to_y"
wait_for 'grep -qx "done copy" "$work/sender.out"' || fail "the drop area did not take the drop"
# The menu comes up after the drop; C chooses "copy new".
sleep 1
xdotool key c
wait_for '[ -f "$work/folder/a.txt" ] && [ -f "$work/folder/sub/Makefile" ]' ||
    fail "the files did not arrive in the tree's folder"
cmp -s "$work/src/a.txt" "$work/folder/a.txt" || fail "a.txt arrived changed"
[ -f "$work/src/a.txt" ] && [ -f "$work/src/sub/Makefile" ] || fail "a copied file left its folder"
echo "PASS"
