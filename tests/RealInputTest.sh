#!/usr/bin/env bash
# Drives the explorer as a user does, with the real mouse and keys on a virtual X display, next
# to another program that owns the clipboard the way other file managers do:
#   - Delete on a file moves it into the Trash;
#   - Ctrl+C puts the file on the clipboard in the formats other file managers read;
#   - Ctrl+V pastes what another program cut there, and the file moves;
#   - a right click on empty space opens a menu, which Escape closes.
# Usage: RealInputTest.sh <tovaline>. Needs xvfb-run, xdotool and xclip.
set -euo pipefail

exe=$1
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"

app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
    pkill -P $$ xclip 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/folder/sub" "$work/elsewhere"
echo a > "$work/folder/a.txt"
echo b > "$work/folder/b.txt"
echo c > "$work/elsewhere/c.txt"

fail() {
    echo "FAIL: $*" >&2
    for id in $(xdotool search --pid "$app" 2>/dev/null); do
        echo "window $id: $(xdotool getwindowname "$id" 2>/dev/null) $(xdotool getwindowgeometry "$id" 2>/dev/null | tr '\n' ' ')" >&2
    done
    [ -n "${REAL_INPUT_SHOT:-}" ] && xwd -root -silent > "$REAL_INPUT_SHOT" 2>/dev/null
    exit 1
}

"$exe" "$work/folder" > "$work/app.log" 2>&1 &
app=$!
# Found by its process: the caption is the folder shown.
wait_for 'xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1' || fail "no window"
window=$(xdotool search --onlyvisible --pid "$app" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Empty space in the list: right of the tree, below the few rows.
empty_x=$((X + WIDTH * 3 / 4))
empty_y=$((Y + HEIGHT * 3 / 4))
sleep 1
xdotool mousemove "$empty_x" "$empty_y" click 1
sleep 0.3

# Type-ahead selects a file; Delete moves it into the Trash.
xdotool type --delay 50 "a"
sleep 0.3
xdotool key Delete
wait_for '[ -e "$XDG_DATA_HOME/Trash/files/a.txt" ] && [ ! -e "$work/folder/a.txt" ]' \
    || fail "Delete did not move a.txt into the Trash"

# Ctrl+C: other programs read the file as a copy. (Type-ahead starts again after a pause.)
sleep 1
xdotool type --delay 50 "b"
sleep 0.3
xdotool key ctrl+c
wait_for 'xclip -o -selection clipboard -t x-special/gnome-copied-files 2>/dev/null | grep -qx "file://$work/folder/b.txt"' \
    || fail "Ctrl+C did not offer b.txt to other programs"
xclip -o -selection clipboard -t x-special/gnome-copied-files | head -1 | grep -qx copy \
    || fail "Ctrl+C was not offered as a copy"

# Another program cuts a file; Ctrl+V moves it here.
printf 'cut\nfile://%s' "$work/elsewhere/c.txt" \
    | xclip -selection clipboard -t x-special/gnome-copied-files -loops 3 &
sleep 0.5
xdotool mousemove "$empty_x" "$empty_y" click 1
xdotool key ctrl+v
wait_for '[ -e "$work/folder/c.txt" ] && [ ! -e "$work/elsewhere/c.txt" ]' \
    || fail "Ctrl+V did not move another program's cut file"

# A right click on empty space opens a menu of the explorer's own; Escape closes it. A progress
# window of the paste goes first.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
wait_for '[ "$(windows)" -eq 1 ]' || fail "windows other than the explorer's stayed open"
before=$(windows)
xdotool mousemove "$empty_x" "$empty_y" click 3
# A click that lands while the closing progress window still holds the pointer grab is the
# window system's, not the explorer's: one more is given.
if ! wait_for '[ "$(windows)" -gt "$before" ]'; then
    xdotool mousemove "$empty_x" "$empty_y" click 3
    wait_for '[ "$(windows)" -gt "$before" ]' || fail "a right click opened no menu"
fi
xdotool key Escape
wait_for '[ "$(windows)" -eq "$before" ]' \
    || fail "Escape did not close the menu"

kill -0 "$app" || fail "the explorer ended"
echo "PASS"
