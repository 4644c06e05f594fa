# Read by cpack for each package it makes, so that the Debian package of one commit is the
# same bytes wherever and whenever it is made: every file in it carries one time, the one
# SOURCE_DATE_EPOCH gives where it is set, else the last commit's, else the one that the source
# tarball carries in its file SOURCE_DATE_EPOCH.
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
