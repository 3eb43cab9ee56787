#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and plays the show in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
exec ./vexaline
