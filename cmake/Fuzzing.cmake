# SPDX-License-Identifier: MIT
# libFuzzer targets need clang; elsewhere tarn_fuzzer() does nothing. In a sanitized clang
# build every library is built with the fuzzer's coverage instrumentation too, so that
# the fuzz targets see the code they drive and not only their own file.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TARN_CAN_FUZZ ON)
  if(TARN_SANITIZE)
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
  endif()
else()
  set(TARN_CAN_FUZZ OFF)
endif()

function(tarn_fuzzer name)
  if(NOT TARN_CAN_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  tarn_warnings(${name})
endfunction()

# Two tests for a fuzz target: NAME replays its regressions and seed corpora once, in every
# run; NAME_long (label "fuzz", run with `ctest -L fuzz`) then fuzzes for SECONDS more.
# Usage: tarn_fuzz_test(NAME SECONDS SEED_DIR...)
function(tarn_fuzz_test name seconds)
  if(NOT TARGET ${name})
    return()
  endif()
  set(script ${PROJECT_SOURCE_DIR}/tests/fuzz/run_fuzzer.sh)
  add_test(NAME ${name}
    COMMAND ${script} $<TARGET_FILE:${name}> 0 ${CMAKE_CURRENT_BINARY_DIR}/${name}-work ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS fuzz-regressions TIMEOUT 120)
  add_test(NAME ${name}_long
    COMMAND ${script} $<TARGET_FILE:${name}> ${seconds} ${CMAKE_CURRENT_BINARY_DIR}/${name}-long-work
      ${ARGN})
  math(EXPR timeout "${seconds} * 3 + 60")
  set_tests_properties(${name}_long PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()
