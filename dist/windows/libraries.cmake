# The outside libraries of a Windows build, built statically by scripts/build-windows.sh into
# VEXALINE_WINDOWS_PREFIX, under the names the native build finds them by. SDL2 comes from its
# own CMake package rather than its pkg-config file, which would make every program that links
# it a GUI program started by SDL's WinMain: only the window program is (dist/windows/).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(ZLIB REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
add_library(SDL2::main INTERFACE IMPORTED GLOBAL)
target_link_libraries(SDL2::main INTERFACE mingw32 SDL2::SDL2main)

# data/ and the icons are the native build's: the data generator is not built for Windows.
set(VEXALINE_NATIVE_BUILD "" CACHE PATH "A native build, whose data/ and icons/ the Windows build carries")
if(NOT EXISTS "${VEXALINE_NATIVE_BUILD}/data/.stamp" OR NOT IS_DIRECTORY "${VEXALINE_NATIVE_BUILD}/icons")
  message(FATAL_ERROR "VEXALINE_NATIVE_BUILD must name a native build with its data/ and icons/")
endif()
