#!/usr/bin/env bash
# The keyboard path of the desktop program under a real X server, with screenshots:
# a stored order is opened with Ctrl+O and Enter, calculated with F9 and Enter, printed with
# Ctrl+P to a PDF file. Everything happens in a temporary home; the pictures, the PDF and the
# BMP files of the printed pages are left in the folder given (default: shots/).
#   [ORDER=small-40] scripts/keyboard-path.sh [OUTDIR]   (an order of bench/orders)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
"$root/build/cli/vedolan-cli" order import "$root/bench/orders/${ORDER:-kitchen}.json" >/dev/null
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' test >'$out/vedolan.log' 2>&1 &
sleep 4; shot 00-start 0
xdotool key Escape; sleep 1               # the tip of the day, when shown
xdotool key ctrl+o; shot 01-order-list
xdotool key Return; shot 02-opened
xdotool key F9; shot 03-method
xdotool key Return; shot 04-progress 2
sleep ${RUN_SECONDS:-8}; shot 05-maps
xdotool key ctrl+p; shot 06-print
xdotool key Return; shot 07-pdf-name
xdotool key Return; sleep 3; shot 08-printed
ls -la '$HOME' . > '$out/files.txt'
cp '$HOME'/*.pdf '$out/' 2>/dev/null || true
cp ./*.bmp '$out/' 2>/dev/null || true
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
