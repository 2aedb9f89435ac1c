# FUNDPOKE.COM: the shared sources and platform/dos/, compiled by the host compiler as 16-bit
# real-mode code for a 386 and linked into a flat .COM image by our own linker script.

# Size first: arguments in registers, a 4-byte stack alignment, and the whole program optimised
# as one at link time, which drops whatever no path reaches.
set(FUNDPOKE_DOS_FLAGS
    -m16 -march=i386 -ffreestanding ${FUNDPOKE_LEAN_FLAGS} -nostdlib -fno-pic -fno-pie -Os
    -mregparm=3 -fomit-frame-pointer -fno-stack-protector -fno-threadsafe-statics -std=c++20
    -Wall -Wextra -I${PROJECT_SOURCE_DIR})
# Clang's link-time optimisation needs its own linker, which cannot write a flat image.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND FUNDPOKE_DOS_FLAGS -flto)
endif()
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Oz FUNDPOKE_HAVE_OZ)
if(FUNDPOKE_HAVE_OZ)
    list(APPEND FUNDPOKE_DOS_FLAGS -Oz)
endif()
check_cxx_compiler_flag(-mpreferred-stack-boundary=2 FUNDPOKE_HAVE_STACK_BOUNDARY)
if(FUNDPOKE_HAVE_STACK_BOUNDARY)
    list(APPEND FUNDPOKE_DOS_FLAGS -mpreferred-stack-boundary=2)
endif()
if(FUNDPOKE_WERROR OR CMAKE_CXX_FLAGS MATCHES "-Werror")
    list(APPEND FUNDPOKE_DOS_FLAGS -Werror)
endif()

# Not every compiler can target 16-bit x86; without one the DOS build is left out.
set(probe ${CMAKE_BINARY_DIR}/dos-probe.cpp)
file(WRITE ${probe} "int probe(int x) { return x + 1; }\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${FUNDPOKE_DOS_FLAGS} -c ${probe} -o ${probe}.o
                RESULT_VARIABLE probe_failed OUTPUT_QUIET ERROR_QUIET)
if(probe_failed)
    message(STATUS "FUNDPOKE.COM: ${CMAKE_CXX_COMPILER} cannot make 16-bit code; left out")
    set(FUNDPOKE_DOS_BUILT OFF)
    return()
endif()
set(FUNDPOKE_DOS_BUILT ON)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dos)
set(dos_objects)
foreach(source ${FUNDPOKE_SHARED_SOURCES} platform/dos/dos.cpp platform/dos/start.S)
    string(REPLACE "/" "_" name ${source})
    set(object ${CMAKE_BINARY_DIR}/dos/${name}.o)
    add_custom_command(
        OUTPUT ${object}
        COMMAND ${CMAKE_CXX_COMPILER} ${FUNDPOKE_DOS_FLAGS} -MD -MF ${object}.d -c
                ${PROJECT_SOURCE_DIR}/${source} -o ${object}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source}
        DEPFILE ${object}.d
        COMMENT "Compiling ${source} for MS-DOS"
        VERBATIM)
    list(APPEND dos_objects ${object})
endforeach()

set(FUNDPOKE_COM ${CMAKE_BINARY_DIR}/FUNDPOKE.COM)
add_custom_command(
    OUTPUT ${FUNDPOKE_COM}
    COMMAND ${CMAKE_CXX_COMPILER} ${FUNDPOKE_DOS_FLAGS} -static -Wl,--build-id=none
            -T ${PROJECT_SOURCE_DIR}/platform/dos/link.ld ${dos_objects} -o ${FUNDPOKE_COM}
    DEPENDS ${dos_objects} ${PROJECT_SOURCE_DIR}/platform/dos/link.ld
    COMMENT "Linking FUNDPOKE.COM"
    VERBATIM)
add_custom_target(fundpoke_dos ALL DEPENDS ${FUNDPOKE_COM})
