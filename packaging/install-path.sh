#!/usr/bin/env bash
# Installation from media under a real X server, by keyboard as a person would: media are made
# from the build with ordamex-pack (two media), the installer is started by the medium's launcher,
# every page is passed with Enter, Tab, Space and typed text (with the checks that refuse a page
# on the way), the second medium is put into the drive when asked for, and the installed program
# is started from the menu entry the installer wrote. Everything happens in a temporary home with
# temporary system folders (XDG_CONFIG_DIRS, XDG_DATA_DIRS); the screenshots, the media script
# and the files written are left in the folder given (default: shots/install).
#   [BUILD=build] packaging/install-path.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots/install}"
build=$(realpath "${BUILD:-$root/build}")
export XDG_DATA_DIRS=$work/usr-share
tree=$work/tree media=$work/media drive=$work/drive
cmake --install "$build" --prefix "$tree" --strip >/dev/null
"$build/installer/ordamex-pack" "$tree" "$media" --media 2 2>"$out/pack.log"
cp "$media/disk1/Install.ini" "$out/"
cp -r "$media/disk1" "$drive"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$drive/Install' >'$out/ordamex.log' 2>&1 &
sleep 3; shot 00-start 0
xdotool key Return; shot 01-welcome
xdotool key Return; shot 02-licence
xdotool key Return; shot 03-licence-not-chosen
xdotool key Return space; shot 04-licence-accepted
xdotool key Return; shot 05-user
xdotool key Return; shot 06-user-empty
xdotool key Return; xdotool type --delay 50 'Иванов'; xdotool key Tab; xdotool type --delay 50 'Цех 2'
shot 07-user-typed
xdotool key Return; shot 08-components
xdotool key Down; shot 09-component-hint
xdotool key Return; shot 10-folders
xdotool key ctrl+a; xdotool type --delay 20 'Vedolan'; xdotool key Return; shot 11-relative-folder
xdotool key Return ctrl+a; xdotool type --delay 20 '$work/Vedolan'; shot 12-folder-typed
xdotool key Return; shot 13-ready
xdotool key Return; shot 14-second-medium 3
rm -rf '$drive'/*; cp -r '$media/disk2/.' '$drive/'
xdotool key Return; shot 15-done 3
xdotool key Return; sleep 1
exec_line=\$(grep -h '^Exec=' '$XDG_DATA_DIRS'/applications/ordamex-*.desktop | head -n 1)
program=\$(sed -e 's/^Exec=\"//' -e 's/\"\$//' <<<\"\$exec_line\")
\"\$program\" >'$out/vedolan.log' 2>&1 &
sleep 5; shot 16-installed-program 0
xdotool key Escape; shot 17-main-window
xdotool key alt+F4; sleep 1; xdotool key Return || true
"
find "$work/Vedolan" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS" -type f -printf '%M %10s %p\n' \
  | sed "s|$work|\$WORK|" >"$out/installed.txt"
cat "$XDG_CONFIG_DIRS/Bremvald/Vedolan.6.conf" >"$out/Vedolan.6.conf"
cat "$XDG_DATA_DIRS"/applications/ordamex-*.desktop "$XDG_CONFIG_DIRS"/menus/applications-merged/*.menu \
  >"$out/menu.txt"
