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
                   ${ARGN}
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${dir}/${product}
        # The sources' changes are the inner build's to find; an unchanged one does nothing.
        BUILD_ALWAYS ON)
    set(FUNDPOKE_${upper}_DIR ${dir} PARENT_SCOPE)
endfunction()

# A line of code that each cross compiler must be able to compile for its target.
set(probe ${CMAKE_BINARY_DIR}/cross-probe.cpp)
file(WRITE ${probe} "int probe(int x) { return x + 1; }\n")

# MS-DOS: wherever the compiler can make 16-bit code (g++ and clang++ can).
set(FUNDPOKE_COM "")
if(FUNDPOKE_DOS)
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
        # Only this build has tests of its own (run under wine); DOS and the web have none.
        fundpoke_cross_build(windows fundpoke.exe -DBUILD_TESTING=${BUILD_TESTING})
        set(FUNDPOKE_EXE ${FUNDPOKE_WINDOWS_DIR}/fundpoke.exe)
    else()
        message(STATUS "fundpoke.exe: no MinGW-w64 cross compiler; left out")
    endif()
endif()

# The web: wherever clang can target wasm32, and wasm-ld and binaryen's wasm-opt are installed.
set(FUNDPOKE_PAGE "")
if(FUNDPOKE_WEB)
    find_program(FUNDPOKE_WEB_CXX clang++)
    find_program(FUNDPOKE_WASM_LD NAMES wasm-ld wasm-ld-14)
    find_program(FUNDPOKE_WASM_OPT wasm-opt)
    set(web_missing "")
    if(FUNDPOKE_WEB_CXX)
        execute_process(COMMAND ${FUNDPOKE_WEB_CXX} --target=wasm32 -ffreestanding -c ${probe}
                                -o ${probe}.wasm.o RESULT_VARIABLE probe_failed OUTPUT_QUIET
                                ERROR_QUIET)
        if(probe_failed)
            set(web_missing "${FUNDPOKE_WEB_CXX} cannot target wasm32")
        endif()
    else()
        set(web_missing "no clang++")
    endif()
    if(NOT FUNDPOKE_WASM_LD)
        list(APPEND web_missing "no wasm-ld (Debian: lld)")
    endif()
    if(NOT FUNDPOKE_WASM_OPT)
        list(APPEND web_missing "no wasm-opt (Debian: binaryen)")
    endif()
    if(web_missing)
        list(JOIN web_missing ", " web_missing)
        message(STATUS "fundpoke.html: ${web_missing}; left out")
    else()
        fundpoke_cross_build(web fundpoke.html -DCMAKE_CXX_COMPILER=${FUNDPOKE_WEB_CXX})
        set(FUNDPOKE_PAGE ${FUNDPOKE_WEB_DIR}/fundpoke.html)
        set(FUNDPOKE_WASM ${FUNDPOKE_WEB_DIR}/fundpoke.wasm)
    endif()
endif()
