# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -DCMAKE_TOOLCHAIN_FILE=dist/windows/mingw-w64-x86_64.cmake \
#         -DCMAKE_PROJECT_INCLUDE=dist/windows/static-libraries.cmake -DVEXALINE_WINDOWS_PREFIX=DIR ...
# VEXALINE_WINDOWS_PREFIX is where the libraries built for Windows are installed
# (scripts/build-windows.sh builds them); the compilers' own sysroot is searched too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

# The posix thread model: std::thread, mutexes and condition variables need it (the win32 model
# has none of them).
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT VEXALINE_WINDOWS_PREFIX AND DEFINED ENV{VEXALINE_WINDOWS_PREFIX})
  set(VEXALINE_WINDOWS_PREFIX $ENV{VEXALINE_WINDOWS_PREFIX})
endif()
# try_compile projects read this file again, without the cache: they get the prefix passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXALINE_WINDOWS_PREFIX)
set(sysroot /usr/${triple})
set(CMAKE_FIND_ROOT_PATH ${sysroot} ${VEXALINE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, the programs need no DLL beyond Windows' own (else libgcc_s_seh-1.dll,
# libstdc++-6.dll and libwinpthread-1.dll go with them); and a PE file records no link time,
# so that two builds of the same source make the same bytes.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
endforeach()

# pkg-config sees the Windows libraries only, with what they need themselves (libpng needs zlib).
set(ENV{PKG_CONFIG_LIBDIR} "${VEXALINE_WINDOWS_PREFIX}/lib/pkgconfig:${sysroot}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)
