#!/usr/bin/env bash
# The labels under a real X server, with screenshots: a stored order is opened and calculated,
# "Раскрой" -> "Печать марок" -> "На детали..." shows the label sheets, the paper is switched to a
# label roll; then "Материал" -> "Редактирование базы остатков..." finds the offcut whose code is
# typed into "Штрихкод" (as a scanner types it, Enter last). Everything happens in a temporary
# home; the pictures are left in the folder given (default: shots/).
#   scripts/keyboard-path-labels.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
cli="$root/build/cli/vedolan-cli"
material=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['Matherial'])" \
  "$root/bench/orders/kitchen.json")
"$cli" material add "$material" >/dev/null
"$cli" offcut add "$material" 900 500 1 >/dev/null
"$cli" offcut add "$material" 600 400 2 >/dev/null
"$cli" offcut add "$material" 700 300 1 >/dev/null
"$cli" order import "$root/bench/orders/kitchen.json" >/dev/null
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' >'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1               # the tip of the day, when shown
# A menu opened by its letter has its first item active.
xdotool key ctrl+o; sleep 1; xdotool key Return; sleep 1
xdotool key F9; sleep 1; xdotool key Return
sleep ${RUN_SECONDS:-8}; shot 01-maps
xdotool key alt+Cyrillic_er; sleep 1; xdotool key Down Down Right; shot 02-labels-menu
xdotool key Return; shot 03-label-sheets 2
xdotool key alt+Cyrillic_be; sleep 1; xdotool key Down; shot 04-label-roll
xdotool key Escape; sleep 1
xdotool key alt+Cyrillic_em; sleep 1; xdotool key Down Down Return; shot 05-offcut-base
xdotool key alt+Cyrillic_sha; sleep 1; xdotool type 'O-3'; xdotool key Return; shot 06-scanned
xdotool key Escape; sleep 1
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
