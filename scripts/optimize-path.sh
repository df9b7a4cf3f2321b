#!/usr/bin/env bash
# The search for fewer sheets under a real X server, with screenshots: a stored order (by default
# the benchmark instance gcut9d with parts that may turn, 590 parts) is opened with Ctrl+O and
# Enter; F9 opens the method, Alt+Л ticks "Минимум листов", Alt+В takes the time limit (SECONDS,
# default 12) and Enter starts the calculation; the progress window is taken while the search
# runs, then the maps and the report's last page. Everything happens in a temporary home; the
# pictures are left in the folder given (default: shots/).
# STRIP=1 cuts the order from a strip of the sheet's width instead.
#   [INSTANCE=gcut9d] [SEARCH_SECONDS=12] [STRIP=1] scripts/optimize-path.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
python3 - "${INSTANCE:-gcut9d}" "${STRIP:-0}" >"$work/order.json" <<'PY'
import json, sys
sys.path.insert(0, "bench")
import run_instances
prefix = next(p for n, p, *_ in run_instances.RUNS if n == sys.argv[1])
order = run_instances.order_of(prefix, True)
if sys.argv[2] == "1":  # cut from a strip of the sheet's width
    order.update({"Strip": True, "ListHeight": -1})
print(json.dumps(order))
PY
"$root/build/cli/vedolan-cli" order import "$work/order.json" >/dev/null
seconds=${SEARCH_SECONDS:-12}
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' test >'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1               # the tip of the day, when shown
xdotool key ctrl+o; sleep 1; xdotool key Return; shot 01-opened
xdotool key F9; shot 02-method
xdotool key alt+Cyrillic_el; shot 03-ticked
xdotool key alt+Cyrillic_ve ctrl+a; xdotool type $seconds; shot 04-time
xdotool key Return; shot 05-search-early 0.5
shot 06-search-later 3
shot 07-search-last 3
sleep $seconds; shot 08-maps 2
xdotool key ctrl+End; shot 09-last-page
xdotool mousemove 240 174 click 1; shot 10-sheet-map   # a sheet page, by its tab
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
