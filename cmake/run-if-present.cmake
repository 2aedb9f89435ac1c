# Runs a suite's command (every argument after "--") where FILE is there, and is the stand-in
# of missing-suite.cmake where it is not (see NEEDS_AT_RUN in needing-test.cmake).
#   cmake -DSUITE=NAME -DFILE=PATH -DMISSING=WHAT -DHOW=TEXT -P run-if-present.cmake -- COMMAND...
if(NOT EXISTS "${FILE}")
    include(${CMAKE_CURRENT_LIST_DIR}/missing-suite.cmake)
    return()
endif()
set(command)
set(past_dashes OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(past_dashes)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(past_dashes ON)
    endif()
endforeach()
# Its output goes straight to ctest's; its status is the test's.
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SUITE}: ended with ${status}")
endif()
