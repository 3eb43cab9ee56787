#!/usr/bin/env bash
# Builds the show for arm64 (scripts/build-arm64.sh DIR, default build-arm64/) and runs its
# tests under qemu-user, as ctest tests of that build, against the native build
# (VEXALINE_NATIVE_BUILD, default build/, brought up to date):
#   - the data the arm64 generator wrote equals the native data byte for byte, and 110 s of the
#     music as the arm64 sound card mixes it equal the native samples (CrossBuild.*);
#   - the whole show plays as tests/whole_show_digest.txt records it: every display frame's
#     check, each scene's trace lines and, through the arm64 video module and FFmpeg, its sound
#     (WholeShowDigest);
#   - the in-process unit tests pass, and so do the build's checks that are no GoogleTest case
#     (no object holds a fused multiply-add, data/ has the committed hashes);
#   - the arm64 Debian package, packed from this build, holds every file, lintian finds
#     nothing, and unpacked it plays the show its digest records (scripts/check-install.sh
#     --arch arm64).
# The tests of the programs' surroundings (signals, limits, a display) are the native build's:
# the same code, at a fraction of the time. Every run under qemu-user is bounded by timeout -k
# (the emulator of dist/arm64/aarch64-linux-gnu.cmake) and waits for the program's end.
# VEXALINE_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-arm64"}
case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
export VEXALINE_NATIVE_BUILD="$native"
jobs=${VEXALINE_JOBS:-$(nproc)}
say() { echo "arm64: $*" >&2; }

start=$SECONDS
VEXALINE_JOBS=$jobs "$root/scripts/build-arm64.sh" "$dir" -DVEXALINE_WERROR=ON
if [ ! -f "$native/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" "$native"
else
  cmake --build "$native" -j"$jobs" --target data vexaline-sound-hash
fi
say "built in $((SECONDS - start)) s"

group() {  # WHAT CTEST-ARGS...
  local what=$1 step=$SECONDS
  shift
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
  say "$what passed in $((SECONDS - step)) s"
}
group "the data and the music, against the native build's," -R '^CrossBuild\.'
group "the whole show, against its digest," -R '^WholeShowDigest\.'
group "the unit tests" -L unit
# The build's checks that are no GoogleTest case (whose names have a dot): of its objects and
# of its data. The data generator's own GoogleTest cases look at data that CrossBuild found to
# be the native bytes, which the native build's run of them has checked; here they would take
# over a minute.
group "the checks of the objects and the data" -LE arm64 -E '\.'

step=$SECONDS
VEXALINE_JOBS=$jobs "$root/scripts/check-install.sh" --arch arm64 "$dir"
say "the package passed in $((SECONDS - step)) s"
say "all tests passed in $((SECONDS - start)) s"
