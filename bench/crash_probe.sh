#!/usr/bin/env bash
# Crash and concurrency probe of the order storage, run by hand:
#
#   bench/crash_probe.sh [path/to/vedolan-cli] [kills] [imports]
#
# 1. `kills` times (200): import a 300-detail order and kill the program with SIGKILL after a
#    random 10-150 ms. After every kill the next command (`order list`) must work, and every table
#    file must pass PRAGMA integrity_check. At the end: how many imports finished, how many orders
#    are stored, whether any stored order lacks details, which journal files are left.
# 2. Two programs import the same `imports` (100) orders at once, each its own loop; then the
#    same with --replace. The stored count and the duplicates of an identity are reported.
#
# Needs python3 (its sqlite3 module reads the table files). Works in a temporary folder.
set -u

CLI=${1:-build/cli/vedolan-cli}
KILLS=${2:-200}
IMPORTS=${3:-100}
[ -x "$CLI" ] || { echo "no program at $CLI" >&2; exit 1; }
CLI=$(realpath "$CLI")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config XDG_DATA_HOME=$WORK/home/data QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
unset VEDOLAN_DB

# An order named $2 with $3 details, written to $1.
order() {
    python3 - "$1" "$2" "$3" <<'EOF'
import json, sys
path, name, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
details = [{"Name": "Деталь %d" % i, "Height": 200 + i % 900, "Width": 100 + i % 500, "Number": 1 + i % 3}
           for i in range(count)]
json.dump({"Name": name, "Number": "1", "Date": "2025-03-01", "ListHeight": 2800, "ListWidth": 2070,
           "MaxRez": 3000, "Details": details}, open(path, "w"), ensure_ascii=False)
EOF
}

# Integrity of every table file of folder $1: prints the files that are not "ok".
check() {
    python3 - "$1" <<'EOF'
import glob, sqlite3, sys
for path in sorted(glob.glob(sys.argv[1] + "/*.db")):
    try:
        result = sqlite3.connect(path).execute("PRAGMA integrity_check").fetchone()[0]
    except Exception as e:
        result = str(e)
    if result != "ok":
        print(path, result)
EOF
}

# Stored orders of folder $1: "orders duplicates short" (short: orders whose detail count is not $2).
stored() {
    python3 - "$1" "$2" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1] + "/zakaz.db")
db.execute("ATTACH ? AS d", (sys.argv[1] + "/details.db",))
orders = db.execute("SELECT COUNT(*) FROM zakaz").fetchone()[0]
dups = db.execute("SELECT COALESCE(SUM(n - 1), 0) FROM (SELECT COUNT(*) n FROM zakaz "
                  "GROUP BY Zakaz_Name, Zakaz_Number, Zakaz_Date HAVING n > 1)").fetchone()[0]
short = db.execute("SELECT COUNT(*) FROM zakaz z WHERE (SELECT COUNT(*) FROM d.details t "
                   "WHERE t.Zakaz_No = z.Zakaz_No) != ?", (int(sys.argv[2]),)).fetchone()[0]
print(orders, dups, short)
EOF
}

# --- 1. killed imports -----------------------------------------------------------------------
DB=$WORK/killed
"$CLI" --db "$DB" db status >/dev/null || { echo "cannot create $DB" >&2; exit 1; }
finished=0 killed=0 nextFailed=0 damaged=0 journalsSeen=0
for ((i = 1; i <= KILLS; ++i)); do
    order "$WORK/o.json" "Заказ $i" 300
    "$CLI" --db "$DB" order import "$WORK/o.json" >/dev/null 2>"$WORK/err" &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 141 + 10)))"
    kill -9 "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    code=$?
    if [ "$code" -eq 0 ]; then finished=$((finished + 1)); elif [ "$code" -eq 137 ]; then killed=$((killed + 1)); fi
    ls "$DB" | grep -qE -- '-journal$|-mj' && journalsSeen=$((journalsSeen + 1))
    if ! "$CLI" --db "$DB" order list >/dev/null 2>"$WORK/err"; then
        nextFailed=$((nextFailed + 1))
        echo "after kill $i the next command failed: $(head -c 300 "$WORK/err")" >&2
    fi
    bad=$(check "$DB")
    if [ -n "$bad" ]; then
        damaged=$((damaged + 1))
        echo "after kill $i: $bad" >&2
    fi
done
read -r orders dups short <<<"$(stored "$DB" 300)"
left=$(ls "$DB" | grep -E -- '-journal$' | tr '\n' ' ')
# A super-journal ("zakaz.db-mj…") that no table journal names was left by a kill between its
# creation and the first journal naming it; SQLite never reads or removes such a file.
superJournals=$(ls "$DB" | grep -c -- '-mj')
echo "killed imports: $KILLS runs, $finished finished before the kill, $killed killed (others: $((KILLS - finished - killed)))"
echo "  stored orders $orders (each with 300 details: $((orders - short)), duplicates $dups)"
echo "  next command failed $nextFailed times, integrity_check not ok $damaged times"
echo "  journal files present right after a kill: $journalsSeen times; table journals left at the end: ${left:-none}"
echo "  super-journals left at the end (named by no table journal): $superJournals"

# --- 2. two programs importing the same orders -------------------------------------------------
for i in $(seq 1 "$IMPORTS"); do order "$WORK/same-$i.json" "Одинаковый $i" 20; done
for replace in "" --replace; do
    DB=$WORK/same$replace
    "$CLI" --db "$DB" db status >/dev/null
    loop() {
        local ok=0 refused=0 failed=0
        for i in $(seq 1 "$IMPORTS"); do
            "$CLI" --db "$DB" order import "$WORK/same-$i.json" $replace >/dev/null 2>>"$WORK/err-$1"
            case $? in 0) ok=$((ok + 1)) ;; 2) refused=$((refused + 1)) ;; *) failed=$((failed + 1)) ;; esac
        done
        echo "$ok $refused $failed" >"$WORK/result-$1"
    }
    loop a & loop b & wait
    read -r okA refusedA failedA <"$WORK/result-a"
    read -r okB refusedB failedB <"$WORK/result-b"
    read -r orders dups short <<<"$(stored "$DB" 20)"
    echo "two programs x $IMPORTS imports of the same orders ${replace:-(no --replace)}:"
    echo "  exit 0: $((okA + okB)), exit 2 (already exists): $((refusedA + refusedB)), failed: $((failedA + failedB))"
    echo "  stored orders $orders, duplicates $dups, orders without all their details $short"
    [ $((failedA + failedB)) -gt 0 ] && head -5 "$WORK"/err-* >&2
    rm -f "$WORK"/err-*
done
