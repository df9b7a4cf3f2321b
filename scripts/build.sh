#!/usr/bin/env bash
# Configures (once) and builds incrementally into build/, or into the folder given with the
# configure options that follow it:
#   scripts/build.sh
#   scripts/build.sh build-noui -DVEDOLAN_BUILD_UI=OFF
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
fi
cmake --build "$dir"
