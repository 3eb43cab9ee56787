# Cross-building for 64-bit ARM Linux with Debian's cross compilers, against the arm64 libraries
# of a multiarch system (dpkg --add-architecture arm64; scripts/build-arm64.sh installs them):
#   cmake -DCMAKE_TOOLCHAIN_FILE=dist/arm64/aarch64-linux-gnu.cmake ...
# What the build runs for itself (the data generator) and what ctest runs goes through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})

# The libraries are the multiarch ones, in /usr/lib/aarch64-linux-gnu with their headers in
# /usr/include: a find root of /usr/aarch64-linux-gnu (the cross compiler's own C library) would
# hide them. CMAKE_LIBRARY_ARCHITECTURE keeps the amd64 ones out of every search.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triple}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# bookworm's qemu-user spins for ever in pthread_create with the installed libc6:arm64, and with
# the cross toolchain's own C library it runs: that one is put first. A run that hangs all the
# same ignores SIGTERM, so timeout kills it a little later; the bound is far beyond any run
# here (the slowest take about a minute on two cores).
# --foreground leaves it in the caller's process group, where Ctrl+C and a test runner's own
# bound reach it.
set(CMAKE_CROSSCOMPILING_EMULATOR timeout --foreground -k 10 1800
    qemu-aarch64 -L /usr/${triple} -E LD_LIBRARY_PATH=/usr/${triple}/lib)
