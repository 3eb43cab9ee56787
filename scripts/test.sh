#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test: once on the normal build
# (and on its installed and packaged copies, its Windows build under Wine, its arm64 build under
# qemu-user, and a second copy that must build the same bytes), once on a Clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
# Everything the tests use is installed above: a test that finds a tool or the data missing
# fails here rather than skipping.
export VEXALINE_NEED_EVERY_TOOL=1
# Each stage says when it ends, so that a slow one shows in the log.
stage() { echo "test.sh: $1 done at $((SECONDS / 60)) min $((SECONDS % 60)) s" >&2; }

# Warnings fail the build here, so that none creeps in unseen.
"$root/scripts/build.sh" "$root/build" -DVEXALINE_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
stage "the build and its tests"
# Installed into a prefix and as a Debian package, it plays the same show from anywhere.
"$root/scripts/check-install.sh" "$root/build"
stage "the installed copies"

# The Windows programs, cross-built, under Wine: the same show, its unit tests, the window and
# the zip (the libraries it builds once are kept in build-windows/deps/).
"$root/scripts/test-windows.sh" "$root/build-windows"
stage "the Windows build"
# The arm64 programs, cross-built, under qemu-user: the native build's data, music and show, its
# unit tests, and its Debian package unpacked.
"$root/scripts/test-arm64.sh" "$root/build-arm64"
stage "the arm64 build"

# The web page, built for WebAssembly, against that build: traces, music and the browser test.
WEB_MEASURE_SECONDS=2 "$root/scripts/test-web.sh"
stage "the web page"
# A second clone in another folder, built later, makes the same package, programs and page.
"$root/scripts/check-reproducible.sh"
stage "the second copy"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The sanitizer build is also the other compiler's: Clang, and where this processor can run it,
# for x86-64-v3, whose fused multiply-adds the build must not use, so that its whole-show digest
# says that neither the compiler nor a user's -march changes the show. A sanitizer's report
# needs only functions and line numbers (-g1); full debug information made this build half as
# long again (9 minutes instead of 6 on two cores).
march=()
if /lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -q 'x86-64-v3 (supported'; then
  march=(-DCMAKE_CXX_FLAGS=-march=x86-64-v3 -DCMAKE_C_FLAGS=-march=x86-64-v3)
fi
"$root/scripts/build.sh" "$root/build-sanitize" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEXALINE_SANITIZE=ON \
  -DVEXALINE_BENCH=OFF -DVEXALINE_WERROR=ON "${march[@]}" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs"
stage "the sanitizer build and its tests"

# The readers of outside input and the renderers under libFuzzer, half a minute each (FUZZ_SECONDS).
FUZZ_SECONDS=${FUZZ_SECONDS:-30} "$root/scripts/fuzz.sh" -DVEXALINE_WERROR=ON
stage "the fuzzers"
