#!/usr/bin/env bash
# The clipboard commands against another program that owns the clipboard (xclip), on a virtual X
# display, pressing the clipboard button with the real mouse:
#   - a uri-list put there by xclip is pasted (a left press) into the tree's folder;
#   - files that xclip offers as cut ("x-special/gnome-copied-files") are copied, and stay;
#   - a right press copies the two selected files: xclip reads their full paths back as a
#     uri-list and as copied files that say "copy".
# Usage: ClipboardCommandsTest.sh <clipboard harness>. Needs xvfb-run, xdotool and xclip.
set -euo pipefail

harness=$1
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"
xvfb_end_with_session
fail() { fail_with_logs "$1" harness.out harness.log xclip.log; }

mkdir -p "$work/src" "$work/elsewhere" "$work/dest"
echo a > "$work/src/a.txt"
echo b > "$work/src/b.txt"
echo c > "$work/elsewhere/c.txt"

start_program "$harness" "$work/src" "$work/dest" a.txt b.txt > "$work/harness.out" 2> "$work/harness.log"
wait_for 'grep -q "^button " "$work/harness.out"' || fail "the harness did not show its button"
read -r _ button_x button_y < <(grep "^button " "$work/harness.out")
sleep 0.5

# Puts pText on the clipboard from xclip as the MIME type pType, and waits until xclip owns it.
offer() {
    local type=$1 text=$2
    printf '%s' "$text" | xclip -quiet -selection clipboard -t "$type" >> "$work/xclip.log" 2>&1 &
    session_pids+=($!)
    wait_for 'xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$type"' ||
        fail "xclip did not take the clipboard for $type"
}
# Presses the clipboard button with mouse button pButton and waits for the command to return.
press() {
    local button=$1 said=$2
    local before
    before=$(grep -c "^$said\$" "$work/harness.out" || true)
    xdotool mousemove "$button_x" "$button_y" click "$button"
    wait_for '[ "$(grep -c "^$said\$" "$work/harness.out" || true)" -gt "$before" ]' ||
        fail "the button's $said command did not return"
}

offer text/uri-list "$(printf 'file://%s\r\nfile://%s\r\n' "$work/src/a.txt" "$work/src/b.txt")"
press 1 pasted
cmp -s "$work/src/a.txt" "$work/dest/a.txt" && cmp -s "$work/src/b.txt" "$work/dest/b.txt" ||
    fail "the uri-list was not pasted into the tree's folder"

offer x-special/gnome-copied-files "$(printf 'cut\nfile://%s' "$work/elsewhere/c.txt")"
press 1 pasted
cmp -s "$work/elsewhere/c.txt" "$work/dest/c.txt" || fail "the cut file was not copied"
[ -f "$work/elsewhere/c.txt" ] || fail "the cut file left its folder"

press 3 copied
uris=$(xclip -o -selection clipboard -t text/uri-list | tr -d '\r')
[ "$uris" = "$(printf 'file://%s\nfile://%s' "$work/src/a.txt" "$work/src/b.txt")" ] ||
    fail "the copied files read back as the uri-list: $uris"
copied=$(xclip -o -selection clipboard -t x-special/gnome-copied-files)
[ "$copied" = "$(printf 'copy\nfile://%s\nfile://%s' "$work/src/a.txt" "$work/src/b.txt")" ] ||
    fail "the copied files read back as copied files: $copied"
echo "PASS"
