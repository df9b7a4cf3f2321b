#!/usr/bin/env bash
# The keyboard path of daily order entry under a real X server, with screenshots: a stored order
# (an emoji in its name and in a detail's) is opened with Ctrl+O, the list filtered by typing;
# rows copied from a spreadsheet are pasted into the order dialog with Ctrl+V; the order is
# calculated and a map zoomed with Ctrl++. Everything happens in a temporary home; the pictures
# are left in the folder given (default: shots/).
#   scripts/keyboard-path-entry.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
python3 - "$root/bench/orders/kitchen.json" "$work/order.json" <<'PY'
import json, sys
order = json.load(open(sys.argv[1]))
order["Name"] = "Кухня угловая \U0001F600"
order["Details"][0]["Name"] = "Бок \U0001F600 нижнего шкафа"
json.dump(order, open(sys.argv[2], "w"), ensure_ascii=False)
PY
"$root/build/cli/vedolan-cli" order import "$work/order.json" >/dev/null
printf 'Полка\t560\t300\t4\nДверца\t716\t396\t2\tА-12\t1\nстрока без размеров\n' >"$work/rows.txt"
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' test >'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1               # the tip of the day, when shown
xdotool key ctrl+o; sleep 1
xdotool key alt+Cyrillic_en; xdotool type --delay 80 '0412'; shot 01-list-filtered
xdotool key Return; shot 02-title-and-details
xdotool key ctrl+e; sleep 1
xdotool key ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab; shot 03-details-page
xclip -selection clipboard -t UTF8_STRING -i '$work/rows.txt'
xdotool key ctrl+v; shot 04-paste-preview
xdotool key Return; shot 05-pasted
xdotool key alt+o; shot 06-merge-question
for i in \$(seq 12); do                  # "Да" to every merge question
  xdotool search --name 'Объединение деталей' >/dev/null || break
  xdotool key Return; sleep 1
done
shot 07-after-dialog
xdotool key F9; sleep 1; xdotool key Return; sleep \${RUN_SECONDS:-8}; shot 08-maps
xdotool key ctrl+plus ctrl+plus; shot 09-zoomed
xdotool key ctrl+0; shot 10-fitted
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
