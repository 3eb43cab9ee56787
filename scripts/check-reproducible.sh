#!/usr/bin/env bash
# Checks that the build is reproducible: a second copy of the source, cloned into another
# folder and built later, makes the same Debian package, the same programs and the same web
# page, byte for byte, as the first copy did. The first copy's are the ones scripts/test.sh
# has made by then (build-package/ by scripts/check-install.sh, build-web/site/ by
# scripts/test-web.sh); the second copy builds only what they need: the package's build, and
# the page from the web libraries' source packages the first copy fetched, with the data the
# package's build generated.
# Usage: scripts/check-reproducible.sh     (KEEP=1 keeps the second copy and says where)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "check-reproducible: $*" >&2; exit 1; }
debs=("$root"/build-package/package/vexaline_*.deb)
[ -f "${debs[0]}" ] || fail "no package in build-package/package/: run scripts/package.sh first"
[ -f "$root/build-web/site/vexaline.wasm" ] || fail "no page in build-web/site/: run scripts/build-web.sh first"
[ -n "$(ls "$root"/build-web/deps/src/*.dsc 2>/dev/null)" ] || fail "the web libraries' source packages are not in build-web/deps/src/"

# Another folder, at another depth and with another name than the first copy's.
tmp=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then
  trap 'echo "check-reproducible: the second copy is in $tmp" >&2' EXIT
else
  trap 'rm -rf "$tmp"' EXIT
fi
second="$tmp/another/copy-of-vexaline"
mkdir -p "$tmp/another"
git clone --quiet --no-local "$root" "$second"
# The first copy was built from the working tree: uncommitted changes and new files go along.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi; done |
  tar --null -T - -cf -) | tar -xf - -C "$second"
(cd "$root" && git ls-files -z --deleted) | (cd "$second" && xargs -0 -r rm -f --)

start=$SECONDS
"$second/scripts/package.sh" "$tmp/deb" >"$tmp/package.log" 2>&1 || { cat "$tmp/package.log" >&2; fail "the second copy's package did not build"; }
VEXALINE_WEB_SOURCES="$root/build-web/deps/src" VEXALINE_WEB_PAGE_ONLY=1 \
  VEXALINE_NATIVE_BUILD="$second/build-package" \
  "$second/scripts/build-web.sh" "$tmp/site" >"$tmp/web.log" 2>&1 || { cat "$tmp/web.log" >&2; fail "the second copy's page did not build"; }
built=$((SECONDS - start))

different=0
same() {  # first second name
  if cmp -s "$1" "$2"; then return 0; fi
  echo "check-reproducible: $3 differs between the two copies: $(cmp "$1" "$2" 2>&1 | head -n 1)" >&2
  different=1
  return 1
}
for deb in "${debs[@]}"; do
  name=$(basename "$deb")
  [ -f "$tmp/deb/$name" ] || fail "the second copy made no $name"
  if ! same "$deb" "$tmp/deb/$name" "$name"; then
    # Name the members that differ, with their listing (modes, owners, times).
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$tmp/deb/$name") >&2 || true
    mkdir -p "$tmp/first-unpacked" "$tmp/second-unpacked"
    dpkg-deb -R "$deb" "$tmp/first-unpacked"
    dpkg-deb -R "$tmp/deb/$name" "$tmp/second-unpacked"
    diff -rq "$tmp/first-unpacked" "$tmp/second-unpacked" >&2 || true
  fi
done
for program in vexaline vexaline-capture vexaline-video.so; do
  same "$root/build-package/$program" "$second/build-package/$program" "build-package/$program" || true
done
for f in index.html sound.js sound-worklet.js sw.js manifest.webmanifest poster.png icon-32.png icon-64.png icon-128.png icon-256.png \
         vexaline.js vexaline.wasm vexaline.data; do
  same "$root/build-web/site/$f" "$tmp/site/$f" "the page's $f" || true
done
[ "$different" = 0 ] || fail "the build is not reproducible (the first copy must be of the last commit: a package built before it has that commit's times)"
echo "check-reproducible: a second copy in another folder built the same package, programs and page (${built} s)"
