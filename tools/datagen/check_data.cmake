# Fails unless the data folder holds exactly the files the list names, each with the SHA-256
# listed. The generator writes the same bytes on every platform, so one list, made on any
# machine, checks a build on every other.
#
#   cmake -DDATA_DIR=build/data -DLIST=tools/datagen/data.sha256 -P check_data.cmake
#
# The list is what sha256sum prints: the hash, two spaces, the file's name.
cmake_minimum_required(VERSION 3.20)

file(STRINGS "${LIST}" lines)
set(failures "")
set(listed "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    string(APPEND failures "  not a line of sha256sum: ${line}\n")
    continue()
  endif()
  set(expected "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  list(APPEND listed "${name}")
  if(NOT EXISTS "${DATA_DIR}/${name}")
    string(APPEND failures "  ${name}: missing\n")
    continue()
  endif()
  file(SHA256 "${DATA_DIR}/${name}" actual)
  if(NOT actual STREQUAL expected)
    string(APPEND failures "  ${name}: ${actual}, listed ${expected}\n")
  endif()
endforeach()
file(GLOB present LIST_DIRECTORIES false RELATIVE "${DATA_DIR}" "${DATA_DIR}/*")
foreach(name IN LISTS present)
  if(NOT name IN_LIST listed AND NOT name STREQUAL ".stamp")
    string(APPEND failures "  ${name}: not in the list\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${DATA_DIR} is not what ${LIST} lists:\n${failures}"
          "A deliberate change of the data regenerates the list (CONTRIBUTING.md).")
endif()
list(LENGTH listed count)
message(STATUS "${DATA_DIR}: the ${count} files listed, byte for byte")
