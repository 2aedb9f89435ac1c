# The Windows build's tests: the scenario table through fundpoke.exe, run under wine when
# cross-compiling. GoogleTest is built from the sources that Debian's googletest package ships.

# The one start of a Windows program, with its retry, and the starter that the console suites
# start fundpoke.exe through (they run on the host, wine on a pseudo-terminal).
add_library(fundpoke_windows_start STATIC support/run_program_windows.cpp)
target_link_libraries(fundpoke_windows_start PUBLIC fundpoke_test_support)
add_executable(windows_starter e2e/windows_starter.cpp)
target_link_libraries(windows_starter PRIVATE fundpoke_windows_start)
target_link_options(windows_starter PRIVATE -municode -static)
# And the one that starts it as Explorer does, on a console of its own with a window, and answers
# at that window.
add_executable(windows_explorer_start e2e/windows_explorer_start.cpp)
target_link_options(windows_explorer_start PRIVATE -municode -static)

set(FUNDPOKE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(NOT EXISTS ${FUNDPOKE_GTEST_SOURCE}/CMakeLists.txt)
    message(STATUS "Windows tests: no GoogleTest sources in ${FUNDPOKE_GTEST_SOURCE}; left out")
    return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${FUNDPOKE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(fundpoke_scenarios STATIC e2e/scenarios.cpp)
target_link_libraries(fundpoke_scenarios PUBLIC fundpoke_windows_start)

add_executable(e2e_windows_test e2e/windows_test.cpp)
target_link_libraries(e2e_windows_test PRIVATE fundpoke_scenarios gtest_main)
target_link_options(e2e_windows_test PRIVATE -static)
target_compile_definitions(e2e_windows_test PRIVATE FUNDPOKE_PROGRAM="$<TARGET_FILE:fundpoke>")
add_dependencies(e2e_windows_test fundpoke)
# One test for the whole table: each start under wine costs a little, and one process pays once.
if(CMAKE_CROSSCOMPILING)
    fundpoke_test_needing(e2e_windows_test NEEDS CMAKE_CROSSCOMPILING_EMULATOR
                          COMMAND e2e_windows_test PROPERTIES ENVIRONMENT WINEDEBUG=-all)
else()
    add_test(NAME e2e_windows_test COMMAND e2e_windows_test)
endif()

# The console writer, linked straight against the Windows layer.
add_executable(windows_console_write_test e2e/windows_console_write_test.cpp)
target_link_libraries(windows_console_write_test PRIVATE fundpoke_platform fundpoke_scenarios
                                                         gtest_main)
target_link_options(windows_console_write_test PRIVATE -static)
if(CMAKE_CROSSCOMPILING)
    fundpoke_test_needing(windows_console_write_test NEEDS CMAKE_CROSSCOMPILING_EMULATOR
                          COMMAND windows_console_write_test PROPERTIES ENVIRONMENT WINEDEBUG=-all)
else()
    add_test(NAME windows_console_write_test COMMAND windows_console_write_test)
endif()
