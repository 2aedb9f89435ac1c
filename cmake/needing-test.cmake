# fundpoke_test_needing(NAME NEEDS VAR... [NEEDS_AT_RUN FILE WHAT HOW] COMMAND ...
#                       [PROPERTIES ...]): a test that needs programs this machine may lack (an
# emulator, a display server), each named by the cache variable that find_program filled. Where
# one is missing, a stand-in takes the test's place: skipped on a developer's machine, failed
# under CI=true, where every suite must run. NEEDS_AT_RUN names a file that a step after
# configure may bring (as npm ci brings a package): it is looked for each time the test runs,
# and the test is skipped or failed the same way while it is not there (WHAT names it in the
# message, HOW says how to get it), so the order of that step and configure does not matter.
function(fundpoke_test_needing name)
    cmake_parse_arguments(arg "" "" "NEEDS;NEEDS_AT_RUN;COMMAND;PROPERTIES" ${ARGN})
    set(missing)
    foreach(need IN LISTS arg_NEEDS)
        if(NOT ${need})
            list(APPEND missing ${need})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSUITE=${name} "-DMISSING=${missing}" -P
                                      ${PROJECT_SOURCE_DIR}/cmake/missing-suite.cmake)
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "is skipped")
        return()
    endif()
    if(arg_NEEDS_AT_RUN)
        list(GET arg_NEEDS_AT_RUN 0 file)
        list(GET arg_NEEDS_AT_RUN 1 what)
        list(GET arg_NEEDS_AT_RUN 2 how)
        add_test(NAME ${name}
                 COMMAND ${CMAKE_COMMAND} -DSUITE=${name} -DFILE=${file} "-DMISSING=${what}"
                         "-DHOW=${how}" -P ${PROJECT_SOURCE_DIR}/cmake/missing-suite.cmake --
                         ${arg_COMMAND})
        # Only the stand-in's own line: the suite's output may well say "skipped".
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${name} is skipped: ")
    else()
        add_test(NAME ${name} COMMAND ${arg_COMMAND})
    endif()
    # An emulator that hangs ends its suite well within CI's time.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ${arg_PROPERTIES})
endfunction()
