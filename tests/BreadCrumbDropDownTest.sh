#!/usr/bin/env bash
# The breadcrumb bar's drop-down with the real pointer on a virtual X display (the drop-down is
# a pop-up, which takes the pointer while open):
#   - a click on a crumb's button opens its drop-down;
#   - moving over another crumb's button opens that crumb's drop-down instead;
#   - a click outside closes it, and the bar has the keys again.
# Usage: BreadCrumbDropDownTest.sh <breadcrumb harness>. Needs xvfb-run and xdotool.
set -euo pipefail

exe=$1
. "$(dirname "$0")/XvfbSession.sh"
xvfb_session_start "$0" "$@"

xvfb_end_with_session
fail() { fail_with_logs "$1" harness.out harness.log; }

mkdir -p "$work/tree/alpha/beta/one" "$work/tree/alpha/beta/two" "$work/tree/alpha/gamma"
start_program "$exe" "$work/tree" "$work/tree/alpha/beta" > "$work/harness.out" 2>"$work/harness.log"
wait_for 'grep -q "^crumb beta " "$work/harness.out"' || fail "the bar showed no crumbs"
# The row moves once more when the folder's icon arrives: the last place it was given counts.
sleep 1
read -r _ _ alpha_x alpha_y < <(grep "^crumb alpha " "$work/harness.out" | tail -1)
read -r _ _ beta_x beta_y < <(grep "^crumb beta " "$work/harness.out" | tail -1)
state() { grep "^state " "$work/harness.out" | tail -1; }

xdotool mousemove "$alpha_x" "$alpha_y"
sleep 0.2
xdotool click 1
wait_for '[ "$(state)" = "state alpha dropdown" ]' || fail "a click on alpha's button opened no drop-down"

# Over to beta's button in a few moves, as a hand moves, without a button held.
for part in 1 2 3 4 5; do
    xdotool mousemove $((alpha_x + (beta_x - alpha_x) * part / 5)) "$beta_y"
    sleep 0.05
done
wait_for '[ "$(state)" = "state beta dropdown" ]' || fail "hovering beta's button did not switch to its drop-down"

# Below the drop-down, in the empty area.
xdotool mousemove 600 400
sleep 0.2
xdotool click 1
wait_for '[ "$(state)" = "state closed bar" ]' || fail "a click outside did not close the drop-down and focus the bar"
echo "PASS"
