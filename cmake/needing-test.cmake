# fundpoke_test_needing(NAME NEEDS VAR... COMMAND ... [PROPERTIES ...]): a test that needs
# programs this machine may lack (an emulator, a display server), each named by the cache
# variable that find_program filled. Where one is missing, a stand-in takes the test's place:
# skipped on a developer's machine, failed under CI=true, where every suite must run.
function(fundpoke_test_needing name)
    cmake_parse_arguments(arg "" "" "NEEDS;COMMAND;PROPERTIES" ${ARGN})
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
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    # An emulator that hangs ends its suite well within CI's time.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ${arg_PROPERTIES})
endfunction()
