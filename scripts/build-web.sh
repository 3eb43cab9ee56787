#!/usr/bin/env bash
# Builds the show as a web page: a folder of static files (index.html, the script, the
# WebAssembly module, the data package and the sound's two scripts) that any web server can serve.
#   scripts/build-web.sh [DIR]        (default build-web/site/)
# It installs Debian's emscripten when missing, builds libxmp, zlib and libpng from
# Debian's source packages for WebAssembly once (kept under build-web/deps/), generates data/
# with the native data generator (VEXALINE_NATIVE_BUILD, default build/) and builds the page
# and the headless capture program for node (build-web/wasm/vexaline-capture.js).
# VEXALINE_WEB_SOURCES names a folder that already holds the three source packages (.dsc and
# tarballs), which are then unpacked instead of fetched; VEXALINE_WEB_PAGE_ONLY=1 builds the
# page without the node programs. VEXALINE_WEB_URL, the address the page will be served at,
# makes the preview picture of shared links an address of its own (link previews need one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
site=${1:-"$root/build-web/site"}
case "$site" in /*) ;; *) site="$(pwd)/$site" ;; esac
web="$root/build-web"
deps="$web/deps"
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
jobs=$(nproc)
# Nothing built records the folder it was built in: two copies of the source in different
# places make the same libraries and the same page.
prefix_map="-ffile-prefix-map=$root=."

# --- tools ----------------------------------------------------------------------------------
"$root/scripts/install-deps.sh" emscripten nodejs chromium
# Debian's emscripten needs Debian's node modules and python, whatever else is on PATH.
export NODE_PATH=/usr/share/nodejs
export EMSDK_PYTHON=/usr/bin/python3

# --- the libraries, from Debian's source packages, once -------------------------------------
. "$root/scripts/debian-sources.sh"
fetch_sources() {
  if [ -n "${VEXALINE_WEB_SOURCES:-}" ]; then
    mkdir -p "$deps/src"
    cp "$VEXALINE_WEB_SOURCES"/*.dsc "$VEXALINE_WEB_SOURCES"/*.tar.* "$deps/src/"
    unpack_debian_sources "$deps"
    return
  fi
  fetch_debian_sources "$deps" libxmp zlib libpng1.6
}

# Compiles every C file given into one static library, in parallel. An object is named for its
# source's place under deps/src/, not on this disk, and the members go in the order of those
# names, so the library's layout, and the page's, does not depend on where the tree lies.
compile_library() {
  local out=$1 objdir=$2
  shift 2
  mkdir -p "$objdir"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'emcc $CFLAGS -c "$1" -o "$2/$(printf %s "${1#"$3"/}" | md5sum | cut -c1-12).o"' _ {} "$objdir" "$deps/src"
  rm -f "$out"
  (cd "$objdir" && LC_ALL=C emar rcsD "$out" $(LC_ALL=C ls -- *.o))
}

build_xmp() {
  local src
  src=$(echo "$deps"/src/libxmp-*/)
  (cd "$src" &&
   emconfigure ./configure --host=wasm32-unknown-emscripten --enable-static --disable-shared \
     CFLAGS="-O2 $prefix_map" >/dev/null &&
   touch depend &&
   emmake make -j"$jobs" static >/dev/null)
  mkdir -p "$deps/lib" "$deps/include"
  cp "$src/lib/libxmp.a" "$deps/lib/"
  cp "$src/include/xmp.h" "$deps/include/"
}

build_zlib() {
  local src
  src=$(echo "$deps"/src/zlib-*/)
  CFLAGS="-O2 $prefix_map -DHAVE_UNISTD_H -DHAVE_STDARG_H" \
    compile_library "$deps/lib/libz.a" "$deps/obj/zlib" "$src"/*.c
  cp "$src/zlib.h" "$src/zconf.h" "$deps/include/"
}

build_png() {
  local src
  src=$(echo "$deps"/src/libpng1.6-*/)
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
  local files=()
  for f in "$src"/png*.c; do
    case "$(basename "$f")" in pngtest.c) ;; *) files+=("$f") ;; esac
  done
  CFLAGS="-O2 $prefix_map -I$deps/include -DPNG_ARM_NEON_OPT=0" \
    compile_library "$deps/lib/libpng16.a" "$deps/obj/png" "${files[@]}"
  cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$deps/include/"
}

# Libraries built by an earlier way of building them are built again, from fresh sources.
recipe="2: no build folder recorded, members in a fixed order"
if [ -d "$deps/lib" ] && [ "$(cat "$deps/lib/recipe" 2>/dev/null)" != "$recipe" ]; then
  rm -rf "$deps/lib" "$deps/obj" "$deps/include"
  find "$deps/src" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} + 2>/dev/null || true
fi
if [ ! -f "$deps/lib/libxmp.a" ] || [ ! -f "$deps/lib/libz.a" ] || [ ! -f "$deps/lib/libpng16.a" ]; then
  echo "build-web: building libxmp, zlib and libpng for WebAssembly (once)" >&2
  if [ ! -d "$(echo "$deps"/src/libxmp-*/)" ]; then
    if [ -n "$(ls "$deps"/src/*.dsc 2>/dev/null)" ]; then unpack_debian_sources "$deps"; else fetch_sources; fi
  fi
  mkdir -p "$deps/lib" "$deps/include"
  [ -f "$deps/lib/libxmp.a" ] || build_xmp
  [ -f "$deps/lib/libz.a" ] || build_zlib
  [ -f "$deps/lib/libpng16.a" ] || build_png
  echo "$recipe" >"$deps/lib/recipe"
fi

# --- the data, the icons and the poster, from the native programs -------------------------
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j"$jobs" --target data icons vexaline-capture

# --- the page and the node capture program --------------------------------------------------
emcmake cmake -S "$root" -B "$web/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DVEXALINE_WEB_DEPS="$deps" -DVEXALINE_WEB_DATA="$native/data" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" >/dev/null
targets=()
if [ "${VEXALINE_WEB_PAGE_ONLY:-0}" = 1 ]; then targets=(--target vexaline-page); fi
cmake --build "$web/wasm" -j"$jobs" "${targets[@]}"

rm -rf "$site"
mkdir -p "$site"
cp "$web/wasm/site/sound.js" "$web/wasm/site/sound-worklet.js" "$web/wasm/site/vexaline.js" \
   "$web/wasm/site/vexaline.wasm" "$web/wasm/site/vexaline.data" "$root/web/manifest.webmanifest" "$site/"
# The start card's poster (and the preview picture of a shared link) is the intro's picture,
# as the show draws it; the icons are the desktop's.
poster_frame=150
art=$(mktemp -d)
(cd "$native" && ./vexaline-capture --png "$art" --frames "$poster_frame" --frames-max "$poster_frame" >/dev/null 2>&1)
cp "$art/frame-$(printf %06d "$poster_frame").png" "$site/poster.png"
# The player's chapters: where the whole-show trace first shows each scene, and its last frame.
(cd "$native" && ./vexaline-capture --trace "$art/trace.csv" >/dev/null 2>&1)
places=$(awk -F, 'NR > 1 { last = $1; if ($4 != "" && !($4 in first)) { first[$4] = $1; order[++n] = $4 } }
  END { printf "{\"first\":{"; for (i = 1; i <= n; i++) printf "%s\"%s\":%d", (i > 1 ? "," : ""), order[i], first[order[i]];
        printf "},\"last\":%d}", last }' "$art/trace.csv")
rm -rf "$art"
for size in 32 64 128 256; do
  cp "$native/icons/${size}x${size}/apps/vexaline.png" "$site/icon-$size.png"
done
# Each file's size and hash go into the page (which checks what it loads against them) and
# into the service worker, whose cache is named for them all.
python3 - "$root/web" "$site" "$places" <<'PY'
import hashlib, json, os, sys
source, site, places = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
def entry(name, versioned):
    data = open(os.path.join(site, name), 'rb').read()
    return {'size': len(data), 'sha256': hashlib.sha256(data).hexdigest(), 'versioned': versioned}
big = ['vexaline.js', 'vexaline.wasm', 'vexaline.data']
small = ['sound.js', 'sound-worklet.js', 'manifest.webmanifest', 'poster.png'] + ['icon-%d.png' % s for s in (32, 64, 128, 256)]
page = {name: entry(name, True) for name in big}
index = open(os.path.join(source, 'index.html')).read()
assert '{/*page files*/}' in index
index = index.replace('{/*page files*/}', json.dumps(page, sort_keys=True, separators=(',', ':')))
assert '{/*show places*/}' in index and places['first'] and places['last'] > 0
index = index.replace('{/*show places*/}', json.dumps(places, separators=(',', ':')))
# Link previews want the picture's full address: given the page's, the build writes it in.
url = os.environ.get('VEXALINE_WEB_URL', '')
if url:
    url = url if url.endswith('/') else url + '/'
    index = index.replace('content="poster.png"', 'content="%sposter.png"' % url)
    index = index.replace('<meta property="og:type"', '<meta property="og:url" content="%s">\n<meta property="og:type"' % url)
open(os.path.join(site, 'index.html'), 'w').write(index)
kept = dict(page, **{name: entry(name, False) for name in small + ['index.html']})
listing = json.dumps(kept, sort_keys=True, separators=(',', ':'))
worker = open(os.path.join(source, 'sw.js')).read()
worker = worker.replace('{/*page files*/}', listing)
worker = worker.replace('/*page version*/', hashlib.sha256(listing.encode()).hexdigest()[:16])
open(os.path.join(site, 'sw.js'), 'w').write(worker)
PY
echo "build-web: the page is in $site" >&2
