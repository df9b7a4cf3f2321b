#!/usr/bin/env bash
# Two workstations on one database folder under a real X server, with screenshots: the command
# line stores a changed copy of the order the desktop program has open; the program's save then
# asks what to do. A stored calculation has reserved offcuts of the base, which the offcut base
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
# The other workstation: the command line stores the same order with two sets meanwhile.
other() {
  '$cli' order export $key '$work/other.json' >/dev/null
  python3 -c \"import json; f='$work/other.json'; o=json.load(open(f)); o['ComplNum'] = 2; json.dump(o, open(f, 'w'), ensure_ascii=False)\"
  '$cli' order import --replace '$work/other.json' >/dev/null
}
'$root/build/app/vedolan' >'$out/copy-a.log' 2>&1 & a=\$!
sleep 5; xdotool key Escape; sleep 1
xdotool key ctrl+o; sleep 2; xdotool key Return; sleep 2
other
operator 7 01-own-change; xdotool key ctrl+s; shot 02-replace-question
xdotool key Return; shot 03-conflict-question
xdotool key Escape; shot 04-cancelled
xdotool key alt+Cyrillic_em; sleep 1; xdotool key Down Down Return; shot 05-offcut-base 2
xdotool key Escape; sleep 1
kill \$a || true
"
