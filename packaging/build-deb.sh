#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/) and checks it as installed: the
# files are unpacked into a scratch root with dpkg-deb -x, the commands must lead to the
# programs, the package must depend on Qt's libraries, the desktop entry and the AppStream
# data must validate, and lintian must find nothing to warn of. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target vedolan vedolan-cli vedolan-cli-full ordamex ordamex-pack \
  packaging_docs
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/vedolan_*.deb | head -n 1)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "$deb: $*" >&2; exit 1; }

for file in \
  usr/lib/vedolan/vedolan usr/lib/vedolan/vedolan-cli usr/lib/vedolan/vedolan-cli-full \
  usr/lib/vedolan/Tips.txt \
  usr/bin/ordamex usr/bin/ordamex-pack \
  usr/share/applications/ru.bremvald.Vedolan.desktop \
  usr/share/metainfo/ru.bremvald.Vedolan.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/ru.bremvald.Vedolan.svg \
  usr/share/vedolan/help/index.htm usr/share/doc/vedolan/copyright \
  usr/share/doc/vedolan/changelog.gz usr/share/man/man1/vedolan.1.gz \
  usr/share/man/man1/vedolan-cli.1.gz usr/share/man/man1/ordamex.1.gz \
  usr/share/man/man1/ordamex-pack.1.gz; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for program in vedolan vedolan-cli; do
  [ "$(readlink -f "$root/usr/bin/$program")" = "$root/usr/lib/vedolan/$program" ] \
    || fail "/usr/bin/$program does not lead to /usr/lib/vedolan/$program"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libc6; do
  grep -qw -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
appstreamcli validate --no-net --strict \
  "$root/usr/share/metainfo/ru.bremvald.Vedolan.metainfo.xml" >/dev/null \
  || fail "AppStream data does not validate"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/ru.bremvald.Vedolan.desktop" \
    || fail "desktop entry does not validate"
fi
# Debian's checker finds no error and no warning (it notes as information that the help pages
# and the tips stand in /usr/share/vedolan and /usr/lib/vedolan, where the program reads them).
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >&2 || fail "lintian finds faults"
fi
echo "$deb"
