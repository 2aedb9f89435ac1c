# MS-DOS: the host's g++ or clang++ makes 16-bit real-mode code for a 386, and our own linker
# script lays it out as a flat .COM image (see cmake/dos-program.cmake). Give the compiler with
# -DCMAKE_CXX_COMPILER=...; the system's c++ otherwise.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(FUNDPOKE_TARGET dos)
# Nothing links without the program's own start-up code, so the compiler checks stop at objects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
