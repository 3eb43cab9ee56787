#!/usr/bin/env bash
# Builds the web page (scripts/build-web.sh) and serves it on http://127.0.0.1:PORT/ (default
# 8000) until Ctrl+C. Any static web server can serve the folder instead.
#   scripts/web.sh [PORT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8000}
site="$root/build-web/site"
"$root/scripts/build-web.sh" "$site"
echo "vexaline: the show is at http://127.0.0.1:$port/ (Ctrl+C ends the server; any static server can serve $site)" >&2
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
