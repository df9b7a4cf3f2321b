#!/usr/bin/env bash
# The saw view by keyboard under a real X server, with screenshots: a stored order is opened and
# calculated, Ctrl+R opens the saw view, Space six times brings it to cut 7, Page Down to the next
# sheet, Esc back to the main window with "распилено ..." in its status bar. The program is then
# closed, started again, the order opened and calculated again: the saw view resumes there.
# Everything happens in a temporary home; the pictures are left in the folder given.
#   [ORDER=kitchen] scripts/keyboard-path-saw.sh [OUTDIR]   (an order of bench/orders)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
"$root/build/cli/vedolan-cli" order import "$root/bench/orders/${ORDER:-kitchen}.json" >/dev/null
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
calculated() {
  '$root/build/app/vedolan' >>'$out/vedolan.log' 2>&1 &
  sleep 4
  xdotool key Escape; sleep 1               # the tip of the day, when shown
  xdotool key ctrl+o; sleep 1; xdotool key Return; sleep 1
  xdotool key F9; sleep 1; xdotool key Return
  sleep ${RUN_SECONDS:-8}
}
calculated
xdotool key ctrl+r; shot 01-saw-first-cut
for i in 1 2 3 4 5 6; do xdotool key space; sleep 0.3; done
shot 02-saw-cut-7
xdotool key Next; shot 03-saw-next-sheet
xdotool key Escape; shot 04-main-status
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
sleep 2
calculated
xdotool key ctrl+r; shot 05-saw-resumed
xdotool key Escape; sleep 1
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
