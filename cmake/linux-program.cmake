# The shipped POSIX program. Linked statically against musl, a run costs a few thousand
# instructions and the program a few KiB; elsewhere it is linked against the system's C
# library, statically where that works, since the dynamic loader is most of what a start costs.
# The code uses the C library alone, so either serves. Sanitized and fuzzing builds keep the
# system's shared C library, which their runtimes need. The benchmark's twin against glibc is
# this project configured with -DFUNDPOKE_MUSL=OFF (bench/run makes it), so no target here
# exists for the benchmark alone.
include(CheckCXXSourceCompiles)
set(lean_link ON)
if(FUNDPOKE_SANITIZE OR FUNDPOKE_FUZZ)
    set(lean_link OFF)
endif()

# musl's wrapper specs make g++ compile against musl's headers and link its static library.
set(use_musl OFF)
if(FUNDPOKE_MUSL AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND lean_link)
    string(REPLACE "-gnu" "-musl" musl_arch "${CMAKE_LIBRARY_ARCHITECTURE}")
    find_file(FUNDPOKE_MUSL_SPECS musl-gcc.specs PATHS /usr/lib/${musl_arch} /usr/lib/musl/lib
                                                       /usr/local/musl/lib NO_DEFAULT_PATH)
    if(FUNDPOKE_MUSL_SPECS)
        set(CMAKE_REQUIRED_FLAGS "-specs=${FUNDPOKE_MUSL_SPECS}")
        set(CMAKE_REQUIRED_LINK_OPTIONS -static) # the flags above reach the link too
        check_cxx_source_compiles("#include <unistd.h>\nint main() { return isatty(0); }"
                                  FUNDPOKE_MUSL_WORKS)
        unset(CMAKE_REQUIRED_FLAGS)
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        set(use_musl ${FUNDPOKE_MUSL_WORKS})
    endif()
endif()

if(use_musl)
    # Every source is compiled anew against musl's headers: glibc's structures differ.
    add_executable(fundpoke ${FUNDPOKE_MAIN} ${FUNDPOKE_CORE_SOURCES} ${FUNDPOKE_PLATFORM_SOURCES})
    target_include_directories(fundpoke PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fundpoke PRIVATE ${FUNDPOKE_LEAN_FLAGS} -specs=${FUNDPOKE_MUSL_SPECS})
    target_link_options(fundpoke PRIVATE -specs=${FUNDPOKE_MUSL_SPECS} -static)
    set(FUNDPOKE_PROGRAM_STATIC ON)
    message(STATUS "fundpoke: linked statically against musl (${FUNDPOKE_MUSL_SPECS})")
    return()
endif()

set(FUNDPOKE_PROGRAM_STATIC OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND lean_link)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("int main() { return 0; }" FUNDPOKE_CAN_LINK_STATIC)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    set(FUNDPOKE_PROGRAM_STATIC ${FUNDPOKE_CAN_LINK_STATIC})
endif()
add_executable(fundpoke ${FUNDPOKE_MAIN})
target_compile_options(fundpoke PRIVATE ${FUNDPOKE_LEAN_FLAGS})
target_link_libraries(fundpoke PRIVATE fundpoke_core fundpoke_platform)
if(lean_link)
    # Keeps the C++ runtime, which nothing calls, from being loaded at every start.
    target_link_options(fundpoke PRIVATE -Wl,--as-needed)
endif()
if(FUNDPOKE_PROGRAM_STATIC)
    target_link_options(fundpoke PRIVATE -static)
    message(STATUS "fundpoke: linked statically against the system's C library")
else()
    message(STATUS "fundpoke: linked against the system's shared C library")
endif()
