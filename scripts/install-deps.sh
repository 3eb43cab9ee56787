#!/usr/bin/env bash
# Installs the Debian packages that building, playing, packaging and testing need, and any
# further ones named as arguments (scripts/build-web.sh names the web build's).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libxmp-dev zlib1g-dev libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev fonts-dejavu-core console-data
  xmp openmpt123 sox assimp-utils
  xvfb xauth
  clang libclang-rt-14-dev xdotool python3
  dpkg-dev file lintian desktop-file-utils appstream groff-base man-db
  "$@"
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
