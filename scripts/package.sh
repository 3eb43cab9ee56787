#!/usr/bin/env bash
# Makes the Debian package vexaline_VERSION_amd64.deb in the folder given (default: the
# working folder), from a build of its own in build-package/: installed under /usr, with
# Debian's hardening flags, without the tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-.}")
dir="$root/build-package"
mkdir -p "$out"
cd "$root"
# The package is the same bytes whoever builds it, wherever and whenever: its files' times are
# the last commit's (or, outside a git tree, the changelog's date), its modes do not follow the
# builder's umask, and the compilers record no build folder (the top CMakeLists.txt).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*  //p' "$root/dist/changelog.in" | head -n 1)" +%s)
  fi
fi
export SOURCE_DATE_EPOCH
umask 022
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS: the preprocessor's flags go with the compilers'.
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVEXALINE_TESTS=OFF -DVEXALINE_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/package/*.deb
(cd "$dir" && cpack -G DEB -B "$dir/package" >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
for deb in "$dir"/package/*.deb; do
  cp "$deb" "$out/"
  echo "wrote $out/$(basename "$deb")"
done
