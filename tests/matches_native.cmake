# Fails when a cross build's program, under the emulator, writes to its standard output other
# than what the native program writes (the music's hash, for one).
#
#   cmake "-DNATIVE=PROGRAM;ARGS..." "-DCROSS=EMULATOR...;PROGRAM;ARGS..." -P matches_native.cmake
cmake_minimum_required(VERSION 3.20)

set(outputs "")
foreach(side NATIVE CROSS)
  execute_process(COMMAND ${${side}} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    list(JOIN ${side} " " line)
    message(FATAL_ERROR "${line} failed (${status}): ${err}")
  endif()
  string(STRIP "${out}" out)
  list(APPEND outputs "${out}")
endforeach()
list(GET outputs 0 native)
list(GET outputs 1 cross)
if(NOT native STREQUAL cross)
  message(FATAL_ERROR "the cross build's program wrote\n  ${cross}\nthe native one\n  ${native}")
endif()
message(STATUS "both wrote: ${native}")
