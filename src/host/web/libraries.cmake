# The outside libraries of a WebAssembly build, under the names the native build finds them by,
# from the folder scripts/build-web.sh builds them into (lib/ and include/).
set(VEXALINE_WEB_DEPS "" CACHE PATH "libxmp, zlib and libpng built for WebAssembly")
set(VEXALINE_WEB_DATA "" CACHE PATH "data/ made by a native build, carried by the page")
if(NOT EXISTS "${VEXALINE_WEB_DEPS}/lib/libxmp.a")
  message(FATAL_ERROR "VEXALINE_WEB_DEPS must name the libraries built by scripts/build-web.sh")
endif()

# Every file of the web build is compiled with exceptions on: the show ends by throwing.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(vexaline_web_library name file)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${name} INTERFACE "${VEXALINE_WEB_DEPS}/lib/${file}")
  target_include_directories(${name} INTERFACE ${ARGN})
endfunction()
vexaline_web_library(PkgConfig::XMP libxmp.a "${VEXALINE_WEB_DEPS}/include")
target_compile_definitions(PkgConfig::XMP INTERFACE XMP_SYM_VISIBILITY)
vexaline_web_library(ZLIB::ZLIB libz.a "${VEXALINE_WEB_DEPS}/include")
vexaline_web_library(PkgConfig::PNG libpng16.a "${VEXALINE_WEB_DEPS}/include")
target_link_libraries(PkgConfig::PNG INTERFACE ZLIB::ZLIB)
