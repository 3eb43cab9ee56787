# Fails when a build could draw or generate anything differently on another CPU: when one of
# the given targets was configured without the setting that forbids fused and reassociated
# floating point, or when its machine code holds a fused multiply-add anyway (a source's own
# options, an intrinsic, a compiler that ignored the setting).
#
#   cmake -DOBJDUMP=... -DFILES=a.a;b -DOPTIONS=<target>=<its compile options>|... -P exact_arithmetic.cmake
#
# OPTIONS holds, per target, the options CMake gives its compiler after the user's flags, so the
# last word on contraction there is the one the compiler obeys.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/named_lists.cmake)

set(failures "")
read_named_lists("${OPTIONS}" targets)
foreach(target IN LISTS targets)
  set(options ${targets_${target}})
  set(contraction "")
  set(fast_math OFF)
  foreach(option IN LISTS options)
    if(option MATCHES "^-ffp-contract=(.*)$")
      set(contraction "${CMAKE_MATCH_1}")
    elseif(option MATCHES "^-f(no-)?fast-math$")
      set(fast_math OFF)
      if(NOT CMAKE_MATCH_1)
        set(fast_math ON)
      endif()
    endif()
  endforeach()
  if(contraction STREQUAL "")
    string(APPEND failures "  ${target}: configured without -ffp-contract=off\n")
  elseif(NOT contraction STREQUAL "off")
    string(APPEND failures "  ${target}: configured with -ffp-contract=${contraction}, not off\n")
  endif()
  if(fast_math)
    string(APPEND failures "  ${target}: configured with -ffast-math last\n")
  endif()
endforeach()

# x86: FMA3 and FMA4 (vfmadd231sd, vfnmsubps, ...); arm64: scalar fmadd and its kin, vector fmla
# and fmls (and their widening forms).
set(fused_pattern "\t(v?fn?m(add|sub)[a-z0-9]*|fml[as][a-z0-9.]*)[ \t\n]")
# A disassembler for another processor may say nothing rather than fail: the objects must be
# seen to hold code.
set(disassembled 0)
foreach(file IN LISTS FILES)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${file}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "  ${file}: ${OBJDUMP} could not read it: ${errors}\n")
    continue()
  endif()
  if(listing MATCHES "Disassembly of section")
    math(EXPR disassembled "${disassembled} + 1")
  endif()
  string(REGEX MATCHALL "${fused_pattern}" fused "${listing}")
  list(LENGTH fused count)
  if(count GREATER 0)
    list(GET fused 0 first)
    string(STRIP "${first}" first)
    get_filename_component(name "${file}" NAME)
    string(APPEND failures "  ${name}: ${count} fused multiply-add instructions, the first '${first}'\n")
  endif()
endforeach()

if(disassembled EQUAL 0)
  string(APPEND failures "  ${OBJDUMP} disassembled no code in the objects\n")
endif()
if(failures)
  message(FATAL_ERROR "Floating point that another CPU would compute differently:\n${failures}")
endif()
list(LENGTH FILES files)
message(STATUS "no fused or reassociated floating point in ${files} files")
