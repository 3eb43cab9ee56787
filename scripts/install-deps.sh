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

# Another apt or dpkg at work (an unattended upgrade, a second script) holds apt's locks; apt
# itself gives up at once on the package lists' lock, so this waits for all of them, up to
# APT_LOCK_WAIT seconds. They are fcntl locks: /proc/locks lists them by device and inode.
lock_wait=${APT_LOCK_WAIT:-600}
apt_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
apt_busy() {
  local f dev inode
  for f in "${apt_locks[@]}"; do
    read -r dev inode < <(stat -c '%d %i' "$f" 2>/dev/null) || continue
    grep -q " $(printf '%02x:%02x' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00)))):$inode " \
      /proc/locks && return 0
  done
  return 1
}
deadline=$((SECONDS + lock_wait))
said=""
apt_get() {
  local status
  while :; do
    while apt_busy; do
      if [ -z "$said" ]; then
        echo "install-deps: another apt or dpkg holds the package lock; waiting up to $lock_wait s for it to finish" >&2
        said=1
      fi
      if [ "$SECONDS" -ge "$deadline" ]; then
        echo "install-deps: the package lock was still held after $lock_wait s; giving up" >&2
        return 1
      fi
      sleep 2
    done
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" ||
      status=$?
    # Taken between the look and apt's own try: wait again.
    if [ "$status" -ne 0 ] && apt_busy && [ "$SECONDS" -lt "$deadline" ]; then continue; fi
    return "$status"
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
