#!/usr/bin/env bash
# Installs the show as a user or a distribution would, and checks that it still plays the same
# show from anywhere: `cmake --install` into a fresh prefix, then the Debian package, unpacked.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build/; it must be built)
#        scripts/check-install.sh --arch arm64 [BUILD_DIR]
# With --arch arm64 it checks the arm64 package alone, packed from BUILD_DIR (default
# build-arm64/; scripts/package.sh --arch arm64) as it checks this machine's, and plays it
# unpacked under qemu-user: that build's whole-show digest test runs the package's capture
# program, with the data it finds from its own place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native_arch=$(dpkg --print-architecture)
arch=$native_arch
if [ "${1:-}" = --arch ]; then
  arch=${2:?check-install: --arch needs an architecture}
  shift 2
fi
if [ "$arch" = "$native_arch" ]; then default_build="$root/build"; else default_build="$root/build-$arch"; fi
build=$(realpath "${1:-$default_build}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }
mkdir "$tmp/elsewhere"

# The installed tree, of this machine's build (another architecture's is checked as a package).
if [ "$arch" = "$native_arch" ]; then
  # The build tree's own trace is the reference.
  (cd "$build" && ./vexaline-capture --trace "$tmp/build.csv" >/dev/null 2>&1) || fail "the build's capture failed"

  # An installed copy, run from a folder that has nothing to do with it.
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  (cd "$tmp/elsewhere" && "$tmp/prefix/games/vexaline-capture" --trace "$tmp/installed.csv" >/dev/null 2>&1) ||
    fail "the installed capture failed"
  cmp "$tmp/build.csv" "$tmp/installed.csv" || fail "the installed copy traces another show"
  # Its video module is found from the program's own place.
  (cd "$tmp/elsewhere" && "$tmp/prefix/games/vexaline-capture" --video "$tmp/installed.mkv" --frames-max 10 \
    >/dev/null 2>"$tmp/video.err") || fail "the installed capture made no video: $(cat "$tmp/video.err")"

  # A data/ in the working folder wins over the installed one, damaged files and all.
  mkdir -p "$tmp/damaged/data"
  cp "$tmp/prefix/share/games/vexaline/data/"* "$tmp/damaged/data/"
  head -c 1000 "$tmp/prefix/share/games/vexaline/data/blob.x" >"$tmp/damaged/data/blob.x"
  status=0
  (cd "$tmp/damaged" && "$tmp/prefix/games/vexaline-capture" --unthrottled --key-at 1 >out.txt 2>err.txt) || status=$?
  [ "$status" = 1 ] && [ "$(tail -n 1 "$tmp/damaged/out.txt")" = "Invalid object!" ] ||
    fail "the working folder's damaged blob.x was not the one read (status $status: $(tail -n 1 "$tmp/damaged/out.txt"))"

  # The copyright file is in Debian's machine-readable format: lintian reads that format only in
  # source packages, so its paragraphs and licences are checked here.
  faults=$(awk -f "$root/scripts/check-copyright.awk" "$tmp/prefix/share/doc/vexaline/copyright")
  [ -z "$faults" ] || fail "the copyright file: $faults"

  # What the desktop and the manual read.
  desktop-file-validate "$tmp/prefix/share/applications/vexaline.desktop"
  appstreamcli validate --no-net --pedantic "$tmp/prefix/share/metainfo/"*.metainfo.xml >/dev/null
  for page in "$tmp/prefix/share/man/man6/"*.6.gz; do
    warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
  # Each page explains every option its program's --help offers (the capture's with an example
  # of each), so an option added to a program cannot go undocumented.
  for program in vexaline vexaline-capture; do
    text=$(zcat "$tmp/prefix/share/man/man6/$program.6.gz" | groff -man -Tascii -P-cbou 2>/dev/null)
    for option in $("$tmp/prefix/games/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -Eq -- "^ +$option( |$)" <<<"$text" || fail "$program.6 does not explain $option"
      [ "$program" = vexaline ] || grep -Eq -- "^ +$program( .*)? $option( |$)" <<<"$text" ||
        fail "$program.6 has no example of $option"
    done
  done
fi

# The Debian package: every file in its place, and the show from the unpacked tree.
if [ "$arch" = "$native_arch" ]; then
  "$root/scripts/package.sh" "$tmp/deb" >/dev/null
else
  VEXALINE_ARM64_BUILD="$build" "$root/scripts/package.sh" --arch "$arch" "$tmp/deb" >/dev/null
fi
deb=$(echo "$tmp"/deb/vexaline_*_"$arch".deb)
[ -f "$deb" ] || fail "no package was written"
dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/listing"
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
for file in usr/games/vexaline usr/games/vexaline-capture "usr/lib/$multiarch/vexaline/vexaline-video.so" \
  usr/share/games/vexaline/data/veriviva.xm usr/share/games/vexaline/data/intropic.raw \
  usr/share/man/man6/vexaline.6.gz usr/share/man/man6/vexaline-capture.6.gz \
  usr/share/applications/vexaline.desktop usr/share/doc/vexaline/copyright usr/share/doc/vexaline/changelog.gz \
  usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/vexaline.png; do
  grep -qx "./$file" "$tmp/listing" || fail "the package lacks /$file"
done
grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$' "$tmp/listing" || fail "the package lacks its metainfo"
for name in $(ls "$build/data"); do
  grep -qx "./usr/share/games/vexaline/data/$name" "$tmp/listing" || fail "the package lacks data/$name"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package's dependencies were not computed"
dpkg-deb -f "$deb" Depends | grep -q libavcodec || fail "the package does not depend on the video module's libraries"
# A cross build's dependencies are the packages of its own architecture's libraries, never the
# cross toolchain's copies of them.
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"
! dpkg-deb -f "$deb" Depends | grep -q -- '-cross' || fail "the package depends on the cross toolchain: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$tmp/unpacked"
if [ "$arch" = "$native_arch" ]; then
  (cd "$tmp/elsewhere" && "$tmp/unpacked/usr/games/vexaline-capture" --trace "$tmp/unpacked.csv" >/dev/null 2>&1) ||
    fail "the packaged capture failed"
  cmp "$tmp/build.csv" "$tmp/unpacked.csv" || fail "the packaged copy traces another show"
  (cd "$tmp/elsewhere" && "$tmp/unpacked/usr/games/vexaline-capture" --video "$tmp/unpacked.mkv" --frames-max 10 \
    >/dev/null 2>"$tmp/video.err") || fail "the packaged capture made no video: $(cat "$tmp/video.err")"
else
  # Its pictures, text and sound (through its video module, found from the program's place)
  # against the digest.
  VEXALINE_DIGEST_CAPTURE="$tmp/unpacked/usr/games/vexaline-capture" \
    ctest --test-dir "$build" -R '^WholeShowDigest\.' --output-on-failure >"$tmp/digest.log" 2>&1 ||
    { cat "$tmp/digest.log" >&2; fail "the unpacked $arch package plays another show than its digest records"; }
fi
# Lintian's warnings are shown; an error fails.
report=$(lintian --fail-on none "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || echo "$report"
! grep -q '^E:' <<<"$report" || fail "lintian reports errors"
if [ "$arch" = "$native_arch" ]; then
  echo "check-install: installed, packaged and unpacked copies play the build's show"
else
  echo "check-install: the $arch package holds every file and, unpacked, plays the show its digest records"
fi
