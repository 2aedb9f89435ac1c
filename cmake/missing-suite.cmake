# The stand-in for a suite whose programs are missing (see needing-test.cmake). HOW, where
# given, says how to get them.
if(HOW)
    set(MISSING "${MISSING} not found (${HOW})")
else()
    set(MISSING "${MISSING} not found")
endif()
if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${SUITE} cannot run: ${MISSING}, and CI runs every suite")
endif()
message("${SUITE} is skipped: ${MISSING}")
