#!/usr/bin/env bash
# Builds the web page and tests it against the native build (VEXALINE_NATIVE_BUILD, default
# build/): the whole-show trace and 10 s of music of the WebAssembly build under node equal the
# native ones, and the page passes its browser tests in headless Chromium (tests/web/: the show
# on the page, its sound, and the page around it: failures, start card, scaling, controls,
# offline). Prints the page's size, what a frame costs the main thread, and the sound's measures
# (the audio thread's late starts, sound against picture, long tasks). WEB_MEASURE_SECONDS=0
# skips the frame measurement; WEB_SOUND_SECONDS (default 42) is how long the sound test plays, and
# WEB_FIREFOX=1 runs it in Firefox too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
export VEXALINE_NATIVE_BUILD="$native"
web="$root/build-web"
"$root/scripts/build-web.sh" "$web/site"
cmake --build "$native" -j"$(nproc)" --target vexaline-capture vexaline-sound-hash

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The page stays within 4 MB of wasm, script and data.
size=$(cat "$web"/site/vexaline.{wasm,js,data} | wc -c)
gzipped=0
echo "web: the page's files, bytes and gzipped:" >&2
for f in index.html sw.js poster.png sound.js sound-worklet.js vexaline.js vexaline.wasm vexaline.data; do
  g=$(gzip -9 -c "$web/site/$f" | wc -c)
  case "$f" in vexaline.*) gzipped=$((gzipped + g)) ;; esac
  printf '  %-14s %9d %9d\n' "$f" "$(stat -c %s "$web/site/$f")" "$g" >&2
done
if [ "$size" -le 4000000 ]; then
  echo "ok   wasm, script and data: $size bytes (at most 4000000), $gzipped gzipped" >&2
else
  echo "FAIL wasm, script and data: $size bytes, more than 4000000" >&2
  exit 1
fi

node=(node --no-experimental-fetch)
(cd "$native" && ./vexaline-capture --trace "$work/native-trace.csv" >/dev/null 2>&1)
start=$(date +%s.%N)
(cd "$native" && "${node[@]}" "$web/wasm/vexaline-capture.js" --trace "$work/wasm-trace.csv" >/dev/null 2>&1)
end=$(date +%s.%N)
if cmp -s "$work/native-trace.csv" "$work/wasm-trace.csv"; then
  echo "ok   the whole-show trace under node equals the native one ($(wc -l <"$work/wasm-trace.csv") lines, $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s)" >&2
else
  echo "FAIL the trace under node differs from the native one; first difference:" >&2
  diff "$work/native-trace.csv" "$work/wasm-trace.csv" | head -3 >&2
  exit 1
fi
native_sound=$(cd "$native" && ./vexaline-sound-hash 10)
wasm_sound=$(cd "$native" && "${node[@]}" "$web/wasm/vexaline-sound-hash.js" 10)
if [ "$native_sound" = "$wasm_sound" ]; then
  echo "ok   10 s of music under node equal the native samples ($wasm_sound)" >&2
else
  echo "FAIL 10 s of music differ: native $native_sound, node $wasm_sound" >&2
  exit 1
fi

# npm fetches puppeteer-core, which drives the system's Chromium (it downloads no browser).
command -v npm >/dev/null || "$root/scripts/install-deps.sh" npm
npm_dir="$web/npm"
if [ ! -d "$npm_dir/node_modules/puppeteer-core" ]; then
  mkdir -p "$npm_dir"
  (cd "$npm_dir" && npm install --no-audit --no-fund --silent puppeteer-core@22 >/dev/null)
fi

# A static server on a free port, ended by its process id.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$web/site" "$port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 600); do  # a minute at most, for a busy machine
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
WEB_SITE="$web/site" NPM_DIR="$npm_dir" "${node[@]}" "$root/tests/web/page_test.mjs" "http://127.0.0.1:$port/" "$native" "$work"
NPM_DIR="$npm_dir" "${node[@]}" "$root/tests/web/page_shell_test.mjs" "$web/site" "$native" "$work"
WEB_SITE="$web/site" NPM_DIR="$npm_dir" "${node[@]}" "$root/tests/web/page_sound_test.mjs" "http://127.0.0.1:$port/" "$native" "$work"
# WEB_FIREFOX=1: the sound test in Firefox as well (it needs a sound server; a null sink will do).
if [ "${WEB_FIREFOX:-0}" = 1 ]; then
  WEB_BROWSER=firefox WEB_SITE="$web/site" NPM_DIR="$npm_dir" "${node[@]}" "$root/tests/web/page_sound_test.mjs" "http://127.0.0.1:$port/" "$native" "$work"
fi
