#!/usr/bin/env bash
# Cut numbers and cutting lists by keyboard under a real X server, with screenshots: a stored order
# is opened, F9 shows the method dialog, Alt+М and Ctrl+Tab its map page, Alt+Н turns on "Номера
# резов на картах", Enter calculates; Ctrl+Tab goes from the summary to the numbered map of sheet 1. Ctrl+P
# opens the print dialog, Alt+Р and Down choose "после каждой карты", Enter prints every page to a
# PDF file (the only printer under Xvfb), Enter accepts the proposed file name. The PDF is copied
# into the output folder and its first cutting-list page is rendered as a picture.
# Everything happens in a temporary home; the pictures are left in the folder given.
#   [ORDER=kitchen] scripts/keyboard-path-cuts.sh [OUTDIR]   (an order of bench/orders)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
"$root/build/cli/vedolan-cli" order import "$root/bench/orders/${ORDER:-kitchen}.json" >/dev/null
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' >>'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1                 # the tip of the day, when shown
xdotool key ctrl+o; sleep 1; xdotool key Return; sleep 1
xdotool key F9; sleep 1
xdotool key alt+Cyrillic_em; sleep 0.5       # the focus into the pages: the fill percentage
xdotool key ctrl+Tab; sleep 0.5
xdotool key alt+Cyrillic_en; shot 01-method-cut-numbers
xdotool key Return; sleep ${RUN_SECONDS:-8}
xdotool key ctrl+Tab; shot 02-numbered-map
xdotool key ctrl+p; sleep 1
xdotool key alt+Cyrillic_er; sleep 0.5; xdotool key Down; shot 03-print-dialog
xdotool key Return; sleep 1; xdotool key Return; sleep 4
cp \"\$HOME\"/*.pdf '$out/cuts.pdf'
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
# The first map is followed by its cutting list: the second page of the PDF.
pdftoppm -png -r 80 -f 2 -l 2 "$out/cuts.pdf" "$out/04-printed-cut-list"
pdftotext -f 2 -l 2 "$out/cuts.pdf" - | head -5
