#!/usr/bin/env bash
# Two copies of the desktop program on one database folder under a real X server, with
# screenshots: copy B saves the order copy A has open; A's save then asks what to do. A stored calculation has reserved offcuts of the base, which the offcut base
# window shows. Everything
# happens in a temporary home; the pictures are left in the folder given (default: shots/).
#   scripts/keyboard-path-workstations.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
cli="$root/build/cli/vedolan-cli"
key=$("$cli" order import "$root/bench/orders/kitchen.json")
material=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["Matherial"])' \
  "$root/bench/orders/kitchen.json")
"$cli" offcut add "$material" 1200 800 2 >/dev/null
"$cli" offcut add "$material" 900 600 3 >/dev/null
echo '{"use_offcut_base": true}' >"$work/method.json"
"$cli" calc --order "$key" --method "$work/method.json" --json "$work/result.json" >/dev/null || true
"$cli" offcut list "$material" >"$out/offcut-list.txt" 2>&1 || true
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
merges() {                                # \"Да\" to every merge question
  for i in \$(seq 12); do
    xdotool search --name 'Объединение деталей' >/dev/null || break
    xdotool key Return; sleep 1
  done
}
operator() {                              # the order's operator field gets a code
  xdotool key ctrl+e; sleep 1
  xdotool key Tab Tab Tab Tab             # past the date, the name and the sets
  xdotool type --delay 60 \"\$1\"; shot \$2
  xdotool key alt+o; sleep 1; merges
}
# The window of the copy started as process \$1.
win() { xdotool search --sync --onlyvisible --pid \$1 --name 'Ведолан' | head -n 1; }
open() { sleep 5; xdotool key Escape; sleep 1; xdotool key ctrl+o; sleep 2; xdotool key Return; sleep 2; }
'$root/build/app/vedolan' >'$out/copy-a.log' 2>&1 & a=\$!
open
'$root/build/app/vedolan' >'$out/copy-b.log' 2>&1 & b=\$!
open
operator 8 01-copy-b-change; xdotool key ctrl+s; shot 02-copy-b-saved
xdotool windowactivate --sync \$(win \$a); sleep 1
xdotool key ctrl+o; shot 03-copy-a-order-list 5
xdotool key Escape; sleep 1
operator 7 03-copy-a-change; xdotool key ctrl+s; shot 04-conflict-question
xdotool key Escape; shot 05-cancelled
xdotool key alt+Cyrillic_em; sleep 1; xdotool key Down Down Return; shot 06-offcut-base 2
xdotool key Escape; sleep 1
kill \$a \$b || true
"
