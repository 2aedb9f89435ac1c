# The programs for other systems, each built by this same project in build/NAME/ with that
# system's toolchain file (cmake/NAME.toolchain.cmake), so that the one build and test command
# covers every system the machine can build for. A third system is added the same way.
include(ExternalProject)

# fundpoke_cross_build(NAME PRODUCT [CMAKE_ARGS...]): sets FUNDPOKE_<NAME>_DIR to its folder.
function(fundpoke_cross_build name product)
    string(TOUPPER ${name} upper)
    set(dir ${CMAKE_BINARY_DIR}/${name})
    ExternalProject_Add(
        fundpoke_${name}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${dir}
        CMAKE_ARGS --toolchain ${PROJECT_SOURCE_DIR}/cmake/${name}.toolchain.cmake
                   -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DFUNDPOKE_WERROR=${FUNDPOKE_WERROR}
                   -DBUILD_TESTING=${BUILD_TESTING} ${ARGN}
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${dir}/${product}
        # The sources' changes are the inner build's to find; an unchanged one does nothing.
        BUILD_ALWAYS ON)
    set(FUNDPOKE_${upper}_DIR ${dir} PARENT_SCOPE)
endfunction()

# MS-DOS: wherever the compiler can make 16-bit code (g++ and clang++ can).
set(FUNDPOKE_COM "")
if(FUNDPOKE_DOS)
    set(probe ${CMAKE_BINARY_DIR}/dos-probe.cpp)
    file(WRITE ${probe} "int probe(int x) { return x + 1; }\n")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -march=i386 -ffreestanding -c ${probe}
                            -o ${probe}.o RESULT_VARIABLE probe_failed OUTPUT_QUIET ERROR_QUIET)
    if(probe_failed)
        message(STATUS "FUNDPOKE.COM: ${CMAKE_CXX_COMPILER} cannot make 16-bit code; left out")
    else()
        fundpoke_cross_build(dos FUNDPOKE.COM -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
        set(FUNDPOKE_COM ${FUNDPOKE_DOS_DIR}/FUNDPOKE.COM)
    endif()
endif()

# Windows: wherever MinGW-w64 is installed.
set(FUNDPOKE_EXE "")
if(FUNDPOKE_WINDOWS)
    find_program(FUNDPOKE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
    if(FUNDPOKE_MINGW_CXX)
        fundpoke_cross_build(windows fundpoke.exe)
        set(FUNDPOKE_EXE ${FUNDPOKE_WINDOWS_DIR}/fundpoke.exe)
    else()
        message(STATUS "fundpoke.exe: no MinGW-w64 cross compiler; left out")
    endif()
endif()
