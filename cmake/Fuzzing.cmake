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
