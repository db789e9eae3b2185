# SPDX-License-Identifier: MIT
# Tests keep their scratch files in the build folder: every test runs with TMPDIR set to
# a folder that is made before the first test and removed with everything in it after the
# last, so nothing is left in /tmp.
set(TARN_TEST_SCRATCH ${CMAKE_BINARY_DIR}/test-scratch)

# The Google Test cases of an executable, each with the scratch folder.
function(tarn_gtest target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TMPDIR=${TARN_TEST_SCRATCH}" FIXTURES_REQUIRED tarn_scratch)
endfunction()

# Every test that add_test made so far in the current folder, given the scratch folder.
function(tarn_scratch_for_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests test_scratch_made test_scratch_removed)
  if(tests)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "TMPDIR=${TARN_TEST_SCRATCH}"
                         FIXTURES_REQUIRED tarn_scratch)
  endif()
endfunction()
