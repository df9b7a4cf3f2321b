#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; exits non-zero on any failure. The storage
# tests also run against a throwaway PostgreSQL server, started here and removed at exit.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check-format.sh
scripts/build.sh
# The command line and everything below it must build and pass their tests without Qt Widgets.
scripts/build.sh build-noui -DVEDOLAN_BUILD_UI=OFF
source scripts/test-server.sh
start_test_server
export QT_QPA_PLATFORM=offscreen
export CI=${CI:-true}
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-noui --output-on-failure -j "$(nproc)"
# The Debian package takes a while: it is built and checked only when VEDOLAN_DEB=1.
if [ "${VEDOLAN_DEB:-0}" = 1 ]; then
  packaging/build-deb.sh build
fi
