#!/usr/bin/env bash
# Builds the web page and tests it against the native build (VEXALINE_NATIVE_BUILD, default
# build/): the whole-show trace and 10 s of music of the WebAssembly build under node equal the
# native ones, and the page passes its browser tests in headless Chromium (tests/web/: the show
# on the page, its sound, and the page around it: failures, start card, scaling, controls,
# offline). Prints the page's size, what a frame costs the main thread, and the sound's measures
# (the audio thread's late starts, sound against picture, long tasks). WEB_MEASURE_SECONDS=0
# skips the frame measurement; WEB_SOUND_SECONDS (default 42) is how long the sound test plays in
# Chromium. The page and sound tests run in Firefox too (WEB_FIREFOX_SOUND_SECONDS, default 20,
# of sound), on a sound server of their own with no device behind it; WEB_FIREFOX=0 skips them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
export VEXALINE_NATIVE_BUILD="$native"
web="$root/build-web"
"$root/scripts/build-web.sh" "$web/site"
cmake --build "$native" -j"$(nproc)" --target vexaline-capture vexaline-sound-hash

work=$(mktemp -d)
server_pid=""
pulse_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; fi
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

# Firefox opens a sound output only where a sound server runs: one of the test's own, whose
# sink plays to nothing, in a runtime folder of its own so that it meets no other.
if [ "${WEB_FIREFOX:-1}" = 1 ]; then
  "$root/scripts/install-deps.sh" firefox-esr pulseaudio pulseaudio-utils
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --load="module-null-sink sink_name=nowhere" --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 600); do  # a minute at most
    pactl info >/dev/null 2>&1 && break
    kill -0 "$pulse_pid" 2>/dev/null || { echo "FAIL the sound server for Firefox did not start:" >&2; tail -3 "$work/pulse.log" >&2; exit 1; }
    sleep 0.1
  done
  BROWSER=firefox NPM_DIR="$npm_dir" "${node[@]}" "$root/tests/web/page_shell_test.mjs" "$web/site" "$native" "$work"
  WEB_BROWSER=firefox WEB_SOUND_SECONDS=${WEB_FIREFOX_SOUND_SECONDS:-20} WEB_SITE="$web/site" NPM_DIR="$npm_dir" \
    "${node[@]}" "$root/tests/web/page_sound_test.mjs" "http://127.0.0.1:$port/" "$native" "$work"
fi
