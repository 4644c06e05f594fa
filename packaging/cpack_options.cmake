# Read by cpack for each package it makes, so that the Debian package of one commit is the
# same bytes wherever and whenever it is made: every file in it carries one time, the one
# SOURCE_DATE_EPOCH gives where it is set, else the last commit's, else the one that the source
# tarball carries in its file SOURCE_DATE_EPOCH; and it is always the Release build, made
# in a tree of its own (package-release, beside the build cpack runs in) whatever that build
# is, so that the package is the same after any build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(shar_epoch "")
  find_program(shar_git git)
  if(shar_git)
    execute_process(COMMAND "${shar_git}" -C "${CPACK_SHAR_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE shar_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT shar_epoch MATCHES "^[0-9]+$" AND EXISTS "${CPACK_SHAR_SOURCE_DIR}/SOURCE_DATE_EPOCH")
    file(STRINGS "${CPACK_SHAR_SOURCE_DIR}/SOURCE_DATE_EPOCH" shar_epoch LIMIT_COUNT 1)
  endif()
  if(shar_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${shar_epoch}")
  endif()
endif()

if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_SHAR_PACKAGE_TREE)
  set(shar_tree "${CPACK_SHAR_BINARY_DIR}/package-release")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CPACK_SHAR_SOURCE_DIR}" -B "${shar_tree}"
                          -DCMAKE_BUILD_TYPE=Release -DSHAR_TESTS=OFF -DSHAR_PACKAGE=ON
                          "-DCMAKE_CXX_COMPILER=${CPACK_SHAR_CXX_COMPILER}"
                  RESULT_VARIABLE shar_failed OUTPUT_VARIABLE shar_log ERROR_VARIABLE shar_log)
  if(NOT shar_failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${shar_tree}" -j
                    RESULT_VARIABLE shar_failed OUTPUT_VARIABLE shar_log ERROR_VARIABLE shar_log)
  endif()
  if(shar_failed)
    message(FATAL_ERROR "the Release build of the package failed:\n${shar_log}")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS "${shar_tree};shar;ALL;/")
endif()
