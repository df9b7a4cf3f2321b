#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in a build
# folder of its own, runs every test there with the throwaway PostgreSQL server, then runs each
# import fuzzer for a bounded time on the golden import files. Exits non-zero on any finding.
#   scripts/sanitize.sh                 # build-sanitize/, 60 s per fuzzer
#   FUZZ_SECONDS=600 scripts/sanitize.sh
#   SANITIZE_BUILD=/tmp/b scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${SANITIZE_BUILD:-build-sanitize}
fuzz_seconds=${FUZZ_SECONDS:-60}

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  # fuzzer-no-link gives the libraries the coverage the fuzzers steer by; the tests link without
  # the fuzzer's main.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DCMAKE_CXX_COMPILER=clang++ -DVEDOLAN_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
fi
cmake --build "$build"

# Leaks inside the system's libraries (fonts, the SQL and printing plugins, the server client)
# are theirs; the program's own allocations are checked.
suppressions=$(mktemp)
trap 'rm -f "$suppressions"' EXIT
cat >"$suppressions" <<'SUPP'
leak:libfontconfig.so
leak:libQt6Core.so
leak:libQt6Gui.so
leak:libQt6Widgets.so
leak:libQt6Sql.so
leak:libqsqlpsql.so
leak:libqsqlite.so
leak:libpq.so
leak:libdbus-1.so
leak:libglib-2.0.so
leak:libgnutls.so
leak:libcups.so
leak:libpx.so
SUPP
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

(
  source scripts/test-server.sh
  start_test_server
  export QT_QPA_PLATFORM=offscreen
  export CI=${CI:-true}
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1800
)

# Each import fuzzer on the golden import files, for a bounded time.
corpus_src=tests/golden/import
failed=0
for fuzzer in "$build"/fuzz/fuzz_import_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  fuzzer=$(realpath "$fuzzer")
  work=$(mktemp -d)
  mkdir "$work/corpus"
  cp -r "$corpus_src"/. "$work/corpus"/ 2>/dev/null || true
  echo "== $name for ${fuzz_seconds} s"
  if (cd "$work" && "$fuzzer" corpus -max_total_time="$fuzz_seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 >"$work/log" 2>&1); then
    tail -n 3 "$work/log"
    rm -rf "$work"
  else
    tail -n 40 "$work/log" >&2
    echo "$name found a fault; its input and log are in $work" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "Sanitizers: clean"
