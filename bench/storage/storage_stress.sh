#!/usr/bin/env bash
# Two processes saving 200 orders each into one database at the same time, then a process killed
# with SIGKILL in the middle of saving, 50 times; after each, storage_stress check verifies that
# every stored order has all its details and its own number.
#   bench/storage/storage_stress.sh BUILD_DIR LOCATION   (an empty folder or server database)
set -uo pipefail
build=$1
db=$2
tool="$build/bench/storage/storage_stress"

start=$(date +%s.%N)
"$tool" save "$db" 200 a 2>a.err & a=$!
"$tool" save "$db" 200 b 2>b.err & b=$!
wait $a; ra=$?
wait $b; rb=$?
end=$(date +%s.%N)
echo "two writers: exit $ra $rb, messages $(cat a.err b.err | wc -l), $(echo "$end - $start" | bc) s"
"$tool" check "$db"

bad=0
for i in $(seq 1 50); do
  "$tool" save "$db" 1000 k$i 2>/dev/null &
  pid=$!
  sleep "0.$(( (RANDOM % 9) + 1 ))"
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  "$tool" check "$db" >/dev/null || bad=$((bad + 1))
done
echo "killed 50 times: $bad checks failed"
"$tool" check "$db"
rm -f a.err b.err
