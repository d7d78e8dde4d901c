# The check of cmake/check_dxbc.cmake catches every way the DXBC can stop
# following the kernel text, and names the script to run; run with
#   cmake -DKERNEL_DIR=<scribble/kernels> -DTEXT=<file> -DENTRIES=<a,b,c> -DCHECK=<check_dxbc.cmake>
#         -DWORK=<scratch folder> -P dxbc_check_test.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" entries "${ENTRIES}")
list(GET entries 0 first)
set(failures "")

# Each case: a name, then what it does to a fresh copy of the kernel folder.
set(cases "text edited" "a DXBC file edited" "a DXBC file missing" "an entry left out" "no digests")
foreach(case IN LISTS cases)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}/dxbc")
  file(COPY "${KERNEL_DIR}/${TEXT}" DESTINATION "${WORK}")
  file(GLOB dxbc "${KERNEL_DIR}/dxbc/*")
  file(COPY ${dxbc} DESTINATION "${WORK}/dxbc")
  if(case STREQUAL "text edited")
    file(APPEND "${WORK}/${TEXT}" "\n")
  elseif(case STREQUAL "a DXBC file edited")
    file(APPEND "${WORK}/dxbc/${first}.dxbc" "x")
  elseif(case STREQUAL "a DXBC file missing")
    file(REMOVE "${WORK}/dxbc/${first}.dxbc")
  elseif(case STREQUAL "an entry left out")
    file(STRINGS "${WORK}/dxbc/kernels.sha256" lines)
    list(FILTER lines EXCLUDE REGEX "dxbc/${first}\\.dxbc$")
    list(JOIN lines "\n" kept)
    file(WRITE "${WORK}/dxbc/kernels.sha256" "${kept}\n")
  elseif(case STREQUAL "no digests")
    file(REMOVE "${WORK}/dxbc/kernels.sha256")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DKERNEL_DIR=${WORK}" "-DTEXT=${TEXT}" "-DENTRIES=${ENTRIES}"
                          -P "${CHECK}"
                  RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n\t]+" " " said "${said}")
  if(result EQUAL 0)
    list(APPEND failures "${case}: the check passed")
  elseif(NOT said MATCHES "bash scripts/make-dxbc.sh")
    list(APPEND failures "${case}: the failure does not name the script: ${said}")
  endif()
endforeach()

# And the untouched copy passes.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/dxbc")
file(COPY "${KERNEL_DIR}/${TEXT}" DESTINATION "${WORK}")
file(GLOB dxbc "${KERNEL_DIR}/dxbc/*")
file(COPY ${dxbc} DESTINATION "${WORK}/dxbc")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DKERNEL_DIR=${WORK}" "-DTEXT=${TEXT}" "-DENTRIES=${ENTRIES}" -P "${CHECK}"
                RESULT_VARIABLE result ERROR_VARIABLE said OUTPUT_QUIET)
if(NOT result EQUAL 0)
  list(APPEND failures "an untouched copy fails: ${said}")
endif()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
