# The web: clang's own wasm32 target compiles the shared code and platform/web/ unchanged, wasm-ld
# links the module, and binaryen's wasm-opt lets it wait on the page's promises (see
# cmake/web-program.cmake). Give the compiler with -DCMAKE_CXX_COMPILER=...; clang++ otherwise.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(FUNDPOKE_TARGET web)
if(NOT CMAKE_CXX_COMPILER)
    set(CMAKE_CXX_COMPILER clang++)
endif()
set(CMAKE_CXX_COMPILER_TARGET wasm32)
# Nothing links without the module's own exports, so the compiler checks stop at objects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
