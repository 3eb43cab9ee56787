# Fails when a file of src/ includes a header of a folder its own may not include: the rule of
# src/CMakeLists.txt (vexaline_may_include), which the linking checks only for calls. Every
# folder of src/ must have a rule, so that a new one is not left out unseen.
#
#   cmake -DSOURCE_DIR=src "-DRULES=pc=|music=pc|..." -P layer_includes.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/named_lists.cmake)

read_named_lists("${RULES}" folders)

set(failures "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder IN_LIST folders)
    string(APPEND failures "  ${file}: its folder ${folder}/ has no rule\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    get_filename_component(from "${header}" DIRECTORY)
    if(from STREQUAL "" OR from STREQUAL folder)
      continue()
    endif()
    if(NOT from IN_LIST "folders_${folder}")
      string(APPEND failures "  ${file}: includes ${header}, but ${folder}/ may include only: ${folders_${folder}}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes across the layers that src/CMakeLists.txt does not allow:\n${failures}")
endif()
list(LENGTH files count)
message(STATUS "${count} files include only what their folders may")
