#!/usr/bin/env bash
# Drags two files from another program into this program's drop-taking parts on a virtual X
# display, with the real mouse: the drop area receives both paths in order, and a drop on a
# folder row of the shell list copies the files into that folder.
# Usage: DropInTest.sh <drop harness> <drag sender>. Needs xvfb-run and xdotool.
set -euo pipefail

harness=$1
sender=$2
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"

xvfb_end_with_session
fail() { fail_with_logs "$1" harness.out harness.log sender.out sender.log; }

mkdir -p "$work/folder/inner" "$work/src"
echo x > "$work/folder/x.txt"
echo a > "$work/src/a.txt"
echo b > "$work/src/b.txt"

start_program "$harness" "$work/folder" > "$work/harness.out" 2>"$work/harness.log"
start_program "$sender" "$work/src/a.txt" "$work/src/b.txt" > "$work/sender.out" 2>"$work/sender.log"
wait_for 'xdotool search --onlyvisible --name "^DragSender$" >/dev/null 2>&1' || fail "no sender"
wait_for 'xdotool search --onlyvisible --name "^DropHarness$" >/dev/null 2>&1' || fail "no harness"
window=$(xdotool search --onlyvisible --name "^DropHarness$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1

# Onto the drop area, left in the window.
drag_from_sender_to $((X + 100)) $((Y + 200))
wait_for 'grep -q "^dropped" "$work/harness.out"' || fail "the drop area got nothing"
wait_for '[ "$(grep -c "^dropped" "$work/harness.out")" = 2 ]' || fail "not both files arrived"
[ "$(grep "^dropped" "$work/harness.out" | head -1)" = "dropped $work/src/a.txt" ] ||
    fail "a.txt did not come first"
[ "$(grep "^dropped" "$work/harness.out" | tail -1)" = "dropped $work/src/b.txt" ] ||
    fail "b.txt did not come second"
wait_for 'grep -qx "done copy" "$work/sender.out"' || fail "the sender was not told of a copy"

# Onto the first row of the list (the folder "inner", folders first), right in the window.
drag_from_sender_to $((X + 400)) $((Y + 46))
wait_for '[ -f "$work/folder/inner/a.txt" ] && [ -f "$work/folder/inner/b.txt" ]' ||
    fail "the files did not arrive in the folder row's folder"
cmp -s "$work/src/a.txt" "$work/folder/inner/a.txt" || fail "a.txt arrived changed"
[ -f "$work/src/a.txt" ] && [ -f "$work/src/b.txt" ] || fail "a copied file left its folder"
echo "PASS"
