# Given as CMAKE_PROJECT_INCLUDE with dist/windows/mingw-w64-x86_64.cmake: the static
# archives only. The toolchain file cannot say this itself, as CMake's Windows-GNU platform
# file, read after it, sets the suffixes back to .dll.a;.a, and zlib's import library would
# win (the programs would then need zlib1.dll).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib)
