#!/usr/bin/env bash
# The desktop program on a PostgreSQL server database under a real X server, with screenshots:
# a throwaway server with a role that must give a password, the password window at start-up, the
# order list read from the server, a calculation that takes offcuts from the server's offcut base.
#   scripts/server-path.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots/server}"
trap 'stop_test_server; rm -rf "$work"' EXIT
source scripts/test-server.sh
start_test_server >/dev/null
trap 'stop_test_server; rm -rf "$work"' EXIT
admin=${VEDOLAN_TEST_PG/\/postgres\?//workshop?}
psql -q "$VEDOLAN_TEST_PG" -c "CREATE DATABASE workshop OWNER vedolan_pw"
db=${admin/postgres@/vedolan_pw@}
export PGPASSWORD=only-for-tests
cli="$root/build/cli/vedolan-cli"
"$cli" --db "$db" order import "$root/bench/orders/kitchen.json" >/dev/null
psql -q "$db" -c "INSERT INTO addoth (add_id, add_matherial, add_height, add_width, add_count, add_articul) VALUES (1, 1, 1200, 800, 1, 'ОСТ-1'), (2, 1, 900, 600, 2, 'ОСТ-2')"
unset PGPASSWORD
export VEDOLAN_DB=$db
cd "$work"
"$root/scripts/look.sh" "
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' >'$out/vedolan.log' 2>&1 &
sleep 4; shot 01-password
xdotool type --delay 40 'wrong'; xdotool key Return; sleep 2; shot 02-wrong-password
xdotool type --delay 40 'only-for-tests'; xdotool key Return; sleep 3
xdotool key Escape; sleep 1
xdotool key ctrl+o; shot 03-order-list
xdotool key Return; sleep 1
xdotool key F9; sleep 1
xdotool mousemove 436 519 click 1; shot 04-method-with-base
xdotool key Return; sleep 8; shot 05-maps
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1
"
PGPASSWORD=only-for-tests psql -qtA "$db" -c "SELECT add_id, add_height, add_width, add_count FROM addoth" > "$out/offcuts.txt"
