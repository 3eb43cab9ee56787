#!/usr/bin/env bash
# Makes the Debian package vexaline_VERSION_ARCH.deb in the folder given (default: the working
# folder): installed under /usr, with Debian's hardening flags for the package's architecture.
#   scripts/package.sh [OUTDIR]               this machine's package, from a build of its own in
#                                             build-package/, without the tests and benchmarks
#   scripts/package.sh --arch arm64 [OUTDIR]  the arm64 package, packed from the arm64 build
#                                             (build-arm64/, or the folder VEXALINE_ARM64_BUILD
#                                             names), which scripts/build-arm64.sh configures
#                                             as a package's build and brings up to date first
# The arm64 package is made as an arm64 machine would make it: its data by the arm64 data
# generator (under qemu-user), its dependencies read off the arm64 libraries it links; and its
# programs are the ones the arm64 tests run (scripts/test-arm64.sh). VEXALINE_JOBS caps the
# parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$(dpkg --print-architecture)
if [ "${1:-}" = --arch ]; then
  [ $# -ge 2 ] || { echo "package.sh: --arch needs an architecture (arm64)" >&2; exit 2; }
  arch=$2
  shift 2
fi
out=$(realpath -m "${1:-.}")
cross=0
case "$arch" in
  "$(dpkg --print-architecture)") dir="$root/build-package" host_cc=${CC:-gcc} ;;
  arm64) dir=$(realpath -m "${VEXALINE_ARM64_BUILD:-$root/build-arm64}") host_cc=aarch64-linux-gnu-gcc cross=1 ;;
  *) echo "package.sh: no build for $arch here (arm64 is the other architecture there is)" >&2; exit 2 ;;
esac
# dpkg's tools as on the package's own machine: dpkg-shlibdeps looks among its libraries (with
# its binutils) for the packages that hold them.
for_host() { CC=$host_cc dpkg-architecture -a "$arch" -c "$@"; }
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
if [ "$cross" = 1 ]; then
  "$root/scripts/build-arm64.sh" "$dir"
else
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  # CMake reads no CPPFLAGS: the preprocessor's flags go with the compilers'.
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CFLAGS CXXFLAGS LDFLAGS
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DVEXALINE_TESTS=OFF -DVEXALINE_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"${VEXALINE_JOBS:-$(nproc)}"
fi
rm -f "$dir"/package/*.deb
(cd "$dir" && for_host cpack -G DEB -B "$dir/package" >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
for deb in "$dir"/package/*.deb; do
  cp "$deb" "$out/"
  echo "wrote $out/$(basename "$deb")"
done
