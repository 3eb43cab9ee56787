#!/usr/bin/env bash
# Builds the show for 64-bit Windows and packs it as a zip:
#   scripts/build-windows.sh [DIR]        (default build-windows/)
# It installs Debian's MinGW-w64 cross compilers (and Wine, icotool, makensis) when missing,
# builds SDL2, libxmp and libpng for x86_64-w64-mingw32 from Debian's source packages once
# (kept under DIR/deps/), cross-builds vexaline.exe and vexaline-capture.exe statically into
# DIR/vexaline/ with data/ and the icons of the native build (VEXALINE_NATIVE_BUILD, default
# build/, brought up to date, or made with scripts/build.sh when there is none), and writes
# DIR/vexaline-VERSION-win64.zip: the two programs, data/, the console font, README.txt,
# LICENSE and the licences of what is linked in. With makensis it also writes
# DIR/vexaline-VERSION-win64-setup.exe, an installer with a Start-menu entry.
# VEXALINE_WINDOWS_TESTS=1 builds the in-process unit tests too (googletest from Debian's
# source, /usr/src/googletest), for scripts/test-windows.sh. VEXALINE_JOBS caps the parallel
# jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-windows"}
case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac
deps="$dir/deps"
prefix="$deps/prefix"
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
jobs=${VEXALINE_JOBS:-$(nproc)}
tests=${VEXALINE_WINDOWS_TESTS:-0}
triple=x86_64-w64-mingw32
toolchain="$root/dist/windows/mingw-w64-x86_64.cmake"
say() { echo "build-windows: $*" >&2; }

# --- tools ----------------------------------------------------------------------------------
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine icoutils nsis zip

# Nothing built records the folders it was built in: two copies of the source in different
# places make the same libraries and the same programs.
prefix_map="-ffile-prefix-map=$root=. -ffile-prefix-map=$deps/src=. -ffile-prefix-map=$deps/build=."

# --- the libraries, from Debian's source packages, once -------------------------------------
. "$root/scripts/debian-sources.sh"

cmake_library() {  # NAME SOURCE-DIR CMAKE-ARGS...
  local name=$1 src=$2
  shift 2
  mkdir -p "$deps/build"
  cmake -S "$src" -B "$deps/build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PROJECT_INCLUDE="$root/dist/windows/static-libraries.cmake" -DVEXALINE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$prefix_map" \
    -DCMAKE_CXX_FLAGS="$prefix_map" "$@" >"$deps/build/$name.log" 2>&1 ||
    { cat "$deps/build/$name.log" >&2; return 1; }
  { cmake --build "$deps/build/$name" -j"$jobs" && cmake --install "$deps/build/$name"; } >>"$deps/build/$name.log" 2>&1 ||
    { tail -40 "$deps/build/$name.log" >&2; return 1; }
}

build_sdl2() {
  cmake_library sdl2 "$(echo "$deps"/src/libsdl2-*/)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_xmp() {
  local src
  src=$(echo "$deps"/src/libxmp-*/)
  mkdir -p "$deps/build"
  (cd "$src" &&
   ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared \
     CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib CFLAGS="-O2 $prefix_map" &&
   make -j"$jobs" static && make install) >"$deps/build/xmp.log" 2>&1 ||
    { tail -40 "$deps/build/xmp.log" >&2; return 1; }
  # Linked statically, its header must not declare the functions as a DLL's imports.
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DBUILDING_STATIC/' "$prefix/lib/pkgconfig/libxmp.pc"
}

build_png() {
  cmake_library png "$(echo "$deps"/src/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include
}

build_gtest() {
  cmake_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
}

recipe="1: SDL2, libxmp, libpng static; no build folder recorded"
if [ -d "$prefix" ] && [ "$(cat "$prefix/recipe" 2>/dev/null)" != "$recipe" ]; then
  rm -rf "$prefix" "$deps/build"
  find "$deps/src" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} + 2>/dev/null || true
fi
if [ ! -f "$prefix/lib/libSDL2.a" ] || [ ! -f "$prefix/lib/libxmp.a" ] || [ ! -f "$prefix/lib/libpng16.a" ]; then
  say "building SDL2, libxmp and libpng for Windows (once)"
  if [ ! -d "$(echo "$deps"/src/libxmp-*/)" ]; then
    if [ -n "$(ls "$deps"/src/*.dsc 2>/dev/null)" ]; then unpack_debian_sources "$deps"; else
      fetch_debian_sources "$deps" libsdl2 libxmp libpng1.6
    fi
  fi
  mkdir -p "$prefix"
  [ -f "$prefix/lib/libSDL2.a" ] || build_sdl2
  [ -f "$prefix/lib/libxmp.a" ] || build_xmp
  [ -f "$prefix/lib/libpng16.a" ] || build_png
  echo "$recipe" >"$prefix/recipe"
fi
if [ "$tests" = 1 ] && [ ! -f "$prefix/lib/libgtest.a" ]; then
  say "building googletest for Windows (once)"
  build_gtest
fi

# --- data/ and the icons, from the native build ----------------------------------------------
# (brought up to date: data/ made by an older generator would otherwise go into the zip)
if [ ! -f "$native/CMakeCache.txt" ]; then
  "$root/scripts/build.sh" "$native"
else
  cmake --build "$native" -j"$jobs" --target data icons
fi

# --- the programs ---------------------------------------------------------------------------
build="$dir/vexaline"
test_flag=OFF
if [ "$tests" = 1 ]; then test_flag=ON; fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PROJECT_INCLUDE="$root/dist/windows/static-libraries.cmake" -DVEXALINE_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXALINE_NATIVE_BUILD="$native" -DVEXALINE_VIDEO=OFF \
  -DVEXALINE_TESTS=$test_flag -DVEXALINE_BENCH=OFF -DVEXALINE_WERROR=ON >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$jobs"

# Windows' own DLLs only: anything else would have to travel with the programs.
system_dlls='^(kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|version|advapi32|setupapi|shell32|msvcrt|cfgmgr32|ws2_32|hid|dinput8|uuid|comdlg32|rpcrt4|bcrypt)\.dll$'
for exe in vexaline.exe vexaline-capture.exe; do
  others=$($triple-objdump -p "$build/$exe" | awk '/DLL Name:/ { print tolower($3) }' | grep -Ev "$system_dlls" || true)
  if [ -n "$others" ]; then
    say "$exe needs DLLs that are not Windows' own: $others"
    exit 1
  fi
done

# --- the zip --------------------------------------------------------------------------------
version=$(sed -n 's/^project(vexaline VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="vexaline-$version-win64"
# The zip is the same bytes whoever builds it, wherever and whenever: its times are the last
# commit's, its entries sorted, no owners or extra fields recorded.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  if [ -z "$SOURCE_DATE_EPOCH" ]; then
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*  //p' "$root/dist/changelog.in" | head -n 1)" +%s)
  fi
fi
export SOURCE_DATE_EPOCH
stage="$dir/stage/$name"
rm -rf "$dir/stage"
mkdir -p "$stage/data" "$stage/font"
for exe in vexaline.exe vexaline-capture.exe; do
  $triple-strip -o "$stage/$exe" "$build/$exe"
done
find "$native/data" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$stage/data/" \;
cp "$build/dist/windows/README.txt" "$stage/README.txt"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$build/dist/windows/font/"* "$stage/font/"
# The licences: what is built in, then every notice of it as Debian's copyright files list
# them, then the texts those name by reference.
{
  cat "$root/dist/windows/LICENSES.txt"
  section() { printf '\n\n==== %s ====\n\n' "$1"; cat "$2"; }
  for pkg in libsdl2 libxmp libpng1.6; do
    src=$(echo "$deps"/src/$pkg-*/)
    section "$pkg $(basename "$src" | sed "s/^$pkg-//"), Debian's source package: debian/copyright" "$src/debian/copyright"
  done
  section "zlib, Debian's libz-mingw-w64-dev: copyright" /usr/share/doc/libz-mingw-w64-dev/copyright
  section "The MinGW-w64 runtime, Debian's mingw-w64-x86-64-dev: copyright" /usr/share/doc/mingw-w64-x86-64-dev/copyright
  section "GCC's runtime libraries, Debian's gcc-mingw-w64-base: copyright" /usr/share/doc/gcc-mingw-w64-base/copyright
  section "The console font, Debian's console-data: copyright" /usr/share/doc/console-data/copyright
  section "The lettering's faces, Debian's fonts-dejavu-core: copyright" /usr/share/doc/fonts-dejavu-core/copyright
  for text in GPL-2 GPL-3 LGPL-2 LGPL-2.1; do
    section "The $text licence" "/usr/share/common-licenses/$text"
  done
} >"$stage/LICENSES.txt"
# Windows' own editors want CR LF.
for text in README.txt LICENSES.txt LICENSE.txt; do sed -i 's/$/\r/' "$stage/$text"; done
chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$dir/$name.zip"
(cd "$dir/stage/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
  TZ=UTC zip -X -9 -q -@ "$dir/$name.zip")
say "wrote $dir/$name.zip ($(stat -c %s "$dir/$name.zip") bytes)"

# --- the installer, where makensis is ---------------------------------------------------------
if command -v makensis >/dev/null; then
  (cd "$dir/stage" && makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$build/dist/windows/vexaline.ico" \
     -DOUTFILE="$dir/$name-setup.exe" "$root/dist/windows/installer.nsi" >"$dir/installer.log" 2>&1) ||
    { cat "$dir/installer.log" >&2; exit 1; }
  say "wrote $dir/$name-setup.exe ($(stat -c %s "$dir/$name-setup.exe") bytes)"
fi
