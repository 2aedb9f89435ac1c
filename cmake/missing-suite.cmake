# The stand-in for a suite whose programs are missing (see needing-test.cmake).
if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${SUITE} cannot run: ${MISSING} not found, and CI runs every suite")
endif()
message("${SUITE} is skipped: ${MISSING} not found")
