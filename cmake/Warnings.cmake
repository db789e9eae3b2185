# SPDX-License-Identifier: MIT
# Warnings for the project's own targets: call tarn_warnings(target). TARN_WERROR makes them
# errors, as the checks build.
option(TARN_WERROR "Treat the project's warnings as errors" OFF)
function(tarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
  # GCC 12's middle end reports copies inside std::string and std::vector that it inlined as
  # overlapping or out of bounds (its bugs 105329, 105651, 106199); clang and later GCCs
  # keep these checks.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
      -Wno-maybe-uninitialized)
  endif()
  if(TARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
