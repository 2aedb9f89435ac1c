# From the native build, cross-builds fundpoke.exe and its tests in windows/ beside it, so that
# the one build and test command covers Windows too, wherever MinGW-w64 is installed.
find_program(FUNDPOKE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/find-wine.cmake)
if(NOT FUNDPOKE_MINGW_CXX)
    message(STATUS "fundpoke.exe: no MinGW-w64 cross compiler; left out")
    set(FUNDPOKE_EXE "")
    return()
endif()

include(ExternalProject)
set(FUNDPOKE_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(FUNDPOKE_EXE ${FUNDPOKE_WINDOWS_DIR}/fundpoke.exe)
ExternalProject_Add(
    fundpoke_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${FUNDPOKE_WINDOWS_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DFUNDPOKE_WERROR=${FUNDPOKE_WERROR} -DBUILD_TESTING=${BUILD_TESTING}
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${FUNDPOKE_EXE}
    BUILD_ALWAYS ON)
