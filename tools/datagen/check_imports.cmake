# Fails when the generator imports a function of the C library whose results another library
# (or the same one on another CPU) may round differently: the transcendental functions, which
# math/exact_math.h gives it instead. What IEEE defines to the bit (sqrt, fmod, nearbyint,
# lround, frexp, ldexp, nextafter) may come from any library.
#
#   cmake -DNM=nm -DPROGRAM=build/tools/datagen/datagen -P check_imports.cmake
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${NM}" -D --undefined-only "${PROGRAM}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}: ${errors}")
endif()
# Their float and long double forms too (sinf, expl), and the names older glibc calls under
# -ffinite-math-only (__exp_finite).
set(inexact_pattern "^(__)?(a?(sin|cos|tan)h?|atan2|sincos|exp(2|10|m1)?|log(2|10|1p|b)?|pow|cbrt|hypot")
string(APPEND inexact_pattern "|erfc?|[lt]gamma|[jy][01n])[fl]?(_finite)?$")
string(REPLACE "\n" ";" lines "${listing}")
set(inexact "")
foreach(line IN LISTS lines)
  if(line MATCHES " U ([A-Za-z0-9_]+)" AND CMAKE_MATCH_1 MATCHES "${inexact_pattern}")
    list(APPEND inexact "${CMAKE_MATCH_0}")
  endif()
endforeach()
if(inexact)
  list(JOIN inexact ", " names)
  message(FATAL_ERROR "${PROGRAM} takes ${names} from the C library: use datagen::exact's")
endif()
message(STATUS "${PROGRAM}: no maths from the C library but what IEEE defines exactly")
