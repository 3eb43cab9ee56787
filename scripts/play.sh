#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and plays the show: in a window when there is a
# display, otherwise as a video file (vexaline.mkv in the current folder, or the file given).
#   scripts/play.sh [FILE.mkv|FILE.mp4]
# VEXALINE_BUILD_DIR chooses the build folder (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$(pwd)
video=${1:-vexaline.mkv}
case "$video" in /*) ;; *) video="$here/$video" ;; esac
build=${VEXALINE_BUILD_DIR:-"$root/build"}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"
cd "$build"

# The show's text (its start-up lines and the end text) comes to the terminal as it would in a
# window's console; the capture draws its progress line while it records.
record() {
  echo "vexaline: recording the show (1 min 49 s, then 5 s of its end text) to $video" >&2
  status=0
  ./vexaline-capture --video "$video" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "vexaline: the show is in $video" >&2
  fi
  exit "$status"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "vexaline: no display here" >&2
  record
fi

# The window program says "cannot open a window" (status 1) when the display refuses it; its
# other messages pass through as they come.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
{ ./vexaline 2>&1 1>&3 | tee "$log" >&2; } 3>&1 || status=$?
if [ "$status" -eq 1 ] && grep -q '^vexaline: cannot open a window' "$log"; then
  record
fi
exit "$status"
