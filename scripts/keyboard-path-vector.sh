#!/usr/bin/env bash
# Saving the maps in another kind of files under a real X server, with screenshots: a stored order
# is opened with Ctrl+O and Enter and calculated with F9 and Enter; the pop-up menu of the map
# (right button) gives "Сохранить карту...", the folder is typed into the folder dialog, and the
# question that follows offers the kinds of files; Down four times and Enter choose the DXF
# drawings. The folder is listed and its first drawing drawn as a picture.
# Everything happens in a temporary home; the pictures are left in the folder given.
#   [ORDER=kitchen] [KIND_DOWNS=4] scripts/keyboard-path-vector.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
"$root/build/cli/vedolan-cli" order import "$root/bench/orders/${ORDER:-kitchen}.json" >/dev/null
mkdir -p "$work/saved"
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' >>'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1                 # the tip of the day, when shown
xdotool key ctrl+o; sleep 1; xdotool key Return; sleep 1
xdotool key F9; sleep 1; xdotool key Return; sleep ${RUN_SECONDS:-8}
xdotool key ctrl+Home; sleep 1              # the first map
xdotool mousemove 300 400 click 3; shot 01-map-popup
xdotool key Up Return; shot 02-folder-dialog
xdotool key ctrl+a; xdotool type --delay 20 '$work/saved'; xdotool key Return; shot 03-kind-of-files
for i in \$(seq ${KIND_DOWNS:-4}); do xdotool key Down; done; shot 04-kind-chosen
xdotool key Return; sleep 2; shot 05-saved
ls -la '$work/saved' > '$out/saved.txt'
cp '$work/saved'/* '$out/' 2>/dev/null || true
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
cat "$out/saved.txt"
first=$(ls "$out"/*_1.dxf 2>/dev/null | head -1 || true)
if [ -n "$first" ]; then
  /usr/bin/python3 "$root/scripts/dxf-to-png.py" "$first" "$out/06-drawing-1.png"
fi
