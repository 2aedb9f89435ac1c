# FUNDPOKE.COM from the shared sources and platform/dos/, for the DOS toolchain.

# Size first: 16-bit code for a 386, arguments in registers, and the whole program optimised as
# one at link time, which drops whatever no path reaches. The link needs the same flags.
set(FUNDPOKE_DOS_FLAGS -m16 -march=i386 -ffreestanding -nostdlib -fno-pic -fno-pie -mregparm=3
                       -fomit-frame-pointer -fno-stack-protector -fno-threadsafe-statics)
include(CheckCXXCompilerFlag)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386")
check_cxx_compiler_flag(-Oz FUNDPOKE_DOS_HAVE_OZ)
# GCC's own: a 4-byte stack alignment, and data aligned no more than the ABI asks (GCC would
# put each long text on a 32-byte boundary).
check_cxx_compiler_flag("-mpreferred-stack-boundary=2 -malign-data=abi" FUNDPOKE_DOS_HAVE_ALIGN)
# GCC's own: no copies of loop headers, which -Oz still makes, and no merging of like tails of
# blocks, which here costs more jumps and spilled registers than it saves (20 bytes with GCC 12).
check_cxx_compiler_flag(-fno-tree-ch FUNDPOKE_DOS_HAVE_NO_TREE_CH)
check_cxx_compiler_flag(-fno-tree-tail-merge FUNDPOKE_DOS_HAVE_NO_TAIL_MERGE)
unset(CMAKE_REQUIRED_FLAGS)
if(FUNDPOKE_DOS_HAVE_OZ)
    list(APPEND FUNDPOKE_DOS_FLAGS -Oz)
else()
    list(APPEND FUNDPOKE_DOS_FLAGS -Os)
endif()
if(FUNDPOKE_DOS_HAVE_ALIGN)
    list(APPEND FUNDPOKE_DOS_FLAGS -mpreferred-stack-boundary=2 -malign-data=abi)
endif()
if(FUNDPOKE_DOS_HAVE_NO_TREE_CH)
    list(APPEND FUNDPOKE_DOS_FLAGS -fno-tree-ch)
endif()
if(FUNDPOKE_DOS_HAVE_NO_TAIL_MERGE)
    list(APPEND FUNDPOKE_DOS_FLAGS -fno-tree-tail-merge)
endif()
# Clang's link-time optimisation needs its own linker, which cannot write a flat image.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND FUNDPOKE_DOS_FLAGS -flto)
endif()

# The start-up code is assembled by the same compiler.
set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
enable_language(ASM)

set(link_script ${PROJECT_SOURCE_DIR}/platform/dos/link.ld)
add_executable(fundpoke_com ${FUNDPOKE_CORE_SOURCES} platform/dos/dos.cpp platform/dos/start.S)
target_include_directories(fundpoke_com PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fundpoke_com PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FUNDPOKE_LEAN_FLAGS}>
                                            ${FUNDPOKE_DOS_FLAGS})
target_link_options(fundpoke_com PRIVATE ${FUNDPOKE_DOS_FLAGS} -static -Wl,--build-id=none
                    -T ${link_script})
set_target_properties(fundpoke_com PROPERTIES OUTPUT_NAME FUNDPOKE SUFFIX .COM
                                              LINK_DEPENDS ${link_script})
