# SPDX-License-Identifier: MIT
# The release: debian/changelog's first entry gives the version that CMakeLists.txt must
# also carry, and the date that the manual pages show (TARN_RELEASE_DATE, as mdoc writes it).
set(TARN_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARN_CHANGELOG})
file(STRINGS ${TARN_CHANGELOG} TARN_CHANGELOG_HEAD LIMIT_COUNT 1 REGEX "^tarnview ")
file(STRINGS ${TARN_CHANGELOG} TARN_CHANGELOG_TRAILER LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT TARN_CHANGELOG_HEAD MATCHES "^tarnview \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog: no version in its first line")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog is at version ${CMAKE_MATCH_1}, CMakeLists.txt at "
                      "${PROJECT_VERSION}: a release changes both")
endif()
if(NOT TARN_CHANGELOG_TRAILER MATCHES ">  [A-Z][a-z][a-z], 0?([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "debian/changelog: no date in the first entry's trailer line")
endif()
set(TARN_MONTHS Jan January Feb February Mar March Apr April May May Jun June Jul July
                Aug August Sep September Oct October Nov November Dec December)
list(FIND TARN_MONTHS ${CMAKE_MATCH_2} TARN_MONTH)
math(EXPR TARN_MONTH "${TARN_MONTH} + 1")
list(GET TARN_MONTHS ${TARN_MONTH} TARN_MONTH)
set(TARN_RELEASE_DATE "${TARN_MONTH} ${CMAKE_MATCH_1}, ${CMAKE_MATCH_3}")
