#!/usr/bin/env bash
# Cross-builds the show for 64-bit ARM Linux (Debian's arm64):
#   scripts/build-arm64.sh [DIR] [CMAKE-ARGS...]   (default build-arm64/)
#   scripts/build-arm64.sh --install-only          (only what the arm64 builds need)
# It adds the arm64 architecture to dpkg when it is missing and installs Debian's cross
# compiler, the arm64 libraries the programs, the video module and the tests link, and
# qemu-user. Then it builds the programs, the tests and data/ with the arm64 compilers; data/
# and the icons are made by the arm64 data generator, run under qemu-user, as ctest runs the
# tests (dist/arm64/aarch64-linux-gnu.cmake names the emulator). No benchmarks or fuzzers.
# The build is configured as the arm64 Debian package's (scripts/package.sh --arch arm64 packs
# it, so the package holds the programs the tests ran): installed under /usr, with Debian's
# hardening flags for arm64.
# VEXALINE_NATIVE_BUILD (default build/) is the native build the tests compare with;
# VEXALINE_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install_only=0
if [ "${1:-}" = --install-only ]; then
  install_only=1
  shift
fi
dir=${1:-"$root/build-arm64"}
shift || true
case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac
native=$(realpath -m "${VEXALINE_NATIVE_BUILD:-$root/build}")
jobs=${VEXALINE_JOBS:-$(nproc)}
say() { echo "build-arm64: $*" >&2; }

# --- the compilers, the libraries and the emulator ------------------------------------------
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  say "adding the arm64 architecture to dpkg; apt may then upgrade some amd64 packages to the current point release, since a library installed for both architectures must be the same version in both"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
# libstdc++6:arm64 is the package's dependency for the C++ library: the cross compiler's own
# copy (libstdc++6-arm64-cross) is no package an arm64 system has.
"$root/scripts/install-deps.sh" g++-aarch64-linux-gnu qemu-user \
  libxmp-dev:arm64 libsdl2-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64 libfreetype-dev:arm64 libstdc++6:arm64 \
  libavformat-dev:arm64 libavcodec-dev:arm64 libavutil-dev:arm64 libgtest-dev:arm64
[ "$install_only" = 0 ] || exit 0

# --- the build ------------------------------------------------------------------------------
# The package's flags, as dpkg-buildflags gives them for a build on an arm64 machine (CMake
# reads no CPPFLAGS: the preprocessor's go with the compilers'). Its file-prefix map is of the
# working folder: the source's root, as for scripts/package.sh.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
for_arm64() { CC=aarch64-linux-gnu-gcc dpkg-architecture -a arm64 -c dpkg-buildflags --get "$1"; }
cppflags=$(for_arm64 CPPFLAGS)
ldflags=$(for_arm64 LDFLAGS)
start=$SECONDS
mkdir -p "$dir"
# GNUInstallDirs gives the multiarch library folder to native builds only.
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/dist/arm64/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib/aarch64-linux-gnu \
  -DCMAKE_C_FLAGS="$(for_arm64 CFLAGS) $cppflags" -DCMAKE_CXX_FLAGS="$(for_arm64 CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DVEXALINE_VIDEO=ON -DVEXALINE_TESTS=ON -DVEXALINE_BENCH=OFF -DVEXALINE_FUZZ=OFF \
  -DVEXALINE_NATIVE_BUILD="$native" "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }
# One build, so that the generator's run under the emulator overlaps the compiling.
cmake --build "$dir" -j"$jobs"
say "built in $((SECONDS - start)) s"
