#!/usr/bin/env bash
# The keyboard path of order entry under a real X server, with screenshots: an empty database,
# Ctrl+E, the order name, the sheet page, three details with Ctrl+Ins, Alt+O, Ctrl+S, F9 and Enter.
#   scripts/order-entry-path.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots/order-entry}"
cd "$work"
"$root/scripts/look.sh" "
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
detail() { xdotool key ctrl+Insert; sleep 1; xdotool key shift+Tab; xdotool type --delay 60 \"\$1\";
  xdotool key Tab; xdotool type \$2; xdotool key Tab; xdotool type \$3; xdotool key Tab; xdotool type \$4; }
'$root/build/app/vedolan' >'$out/vedolan.log' 2>&1 &
sleep 4; xdotool key Escape; sleep 1
xdotool key ctrl+e; shot 01-order
xdotool key Tab Tab; xdotool type --delay 60 'Шкаф-купе'; shot 02-name
xdotool key ctrl+Tab ctrl+Tab; shot 03-sheets
xdotool key ctrl+Tab ctrl+Tab; shot 04-details-page
detail 'Бок' 2100 560 2; shot 05-detail-dialog
xdotool key Return; sleep 1
detail 'Полка' 1200 540 4; xdotool key Return; sleep 1
detail 'Дно' 1200 560 1; xdotool key Return; shot 06-three-details
xdotool key alt+o; shot 07-order-closed
xdotool key ctrl+s; shot 08-saved
xdotool key F9; shot 09-method
xdotool key Return; sleep 6; shot 10-maps
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1
"
"$root/build/cli/vedolan-cli" order list > "$out/orders.txt" || true
