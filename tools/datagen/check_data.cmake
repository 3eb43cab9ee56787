# Fails unless the data folder holds exactly the files of a reference, byte for byte: the files
# and SHA-256s a list names, or the files of another build's data folder. The generator writes
# the same bytes on every platform, so one list, made on any machine, checks a build on every
# other, and a cross build's data/ is the native build's.
#
#   cmake -DDATA_DIR=build/data -DLIST=tools/datagen/data.sha256 -P check_data.cmake
#   cmake -DDATA_DIR=build-arm64/data -DREFERENCE=build/data -P check_data.cmake
#
# The list is what sha256sum prints: the hash, two spaces, the file's name. A data folder's
# stamp and other hidden files are no data.
cmake_minimum_required(VERSION 3.20)

# Globbing wants whole paths.
get_filename_component(data "${DATA_DIR}" ABSOLUTE)
set(failures "")
set(listed "")
if(DEFINED REFERENCE)
  get_filename_component(reference_dir "${REFERENCE}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${reference_dir}")
    message(FATAL_ERROR "${REFERENCE} is not a folder: build its data first (cmake --build DIR --target data)")
  endif()
  set(reference "${REFERENCE}")
  file(GLOB names LIST_DIRECTORIES false RELATIVE "${reference_dir}" "${reference_dir}/*")
  list(FILTER names EXCLUDE REGEX "^\\.")
  list(SORT names)
  foreach(name IN LISTS names)
    file(SHA256 "${reference_dir}/${name}" "expected_${name}")
    list(APPEND listed "${name}")
  endforeach()
else()
  set(reference "${LIST}")
  file(STRINGS "${LIST}" lines)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      string(APPEND failures "  not a line of sha256sum: ${line}\n")
      continue()
    endif()
    set("expected_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
    list(APPEND listed "${CMAKE_MATCH_2}")
  endforeach()
endif()

foreach(name IN LISTS listed)
  if(NOT EXISTS "${data}/${name}")
    string(APPEND failures "  ${name}: missing\n")
    continue()
  endif()
  file(SHA256 "${data}/${name}" actual)
  if(NOT actual STREQUAL expected_${name})
    string(APPEND failures "  ${name}: ${actual}, in ${reference} ${expected_${name}}\n")
  endif()
endforeach()
file(GLOB present LIST_DIRECTORIES false RELATIVE "${data}" "${data}/*")
list(FILTER present EXCLUDE REGEX "^\\.")
foreach(name IN LISTS present)
  if(NOT name IN_LIST listed)
    string(APPEND failures "  ${name}: not in ${reference}\n")
  endif()
endforeach()
if(failures)
  if(DEFINED REFERENCE)
    message(FATAL_ERROR "${DATA_DIR} is not what ${REFERENCE} holds:\n${failures}")
  endif()
  message(FATAL_ERROR "${DATA_DIR} is not what ${LIST} lists:\n${failures}"
          "A deliberate change of the data regenerates the list (CONTRIBUTING.md).")
endif()
list(LENGTH listed count)
message(STATUS "${DATA_DIR}: the ${count} files of ${reference}, byte for byte")
