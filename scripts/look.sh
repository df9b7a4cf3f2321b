#!/usr/bin/env bash
# Starts a real X server with a window manager and runs a command in it, for looking at windows
# as a person does: screenshots with `import -window root`, keys with xdotool.
#   scripts/look.sh 'build/app/vedolan & sleep 3; xdotool key ctrl+o; sleep 1; import -window root shot.png'
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(xvfb xdotool imagemagick openbox x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
exec xvfb-run -a -s '-screen 0 1280x900x24' bash -c "openbox >/dev/null 2>&1 & sleep 1; $1"
