# What `cmake --install` and the release archives ship: stripped copies of the programs (the
# build folder keeps its own with their symbols) and compressed documents, all in build/ship/.
# Only the native build ships: a cross build's programs are shipped by the build that made it
# (see cross-builds.cmake), which strips its own copy.
if(WIN32)
    return()
endif()
include(GNUInstallDirs)
set(FUNDPOKE_SHIP_DIR ${CMAKE_BINARY_DIR}/ship)
file(MAKE_DIRECTORY ${FUNDPOKE_SHIP_DIR})

# fundpoke_ship_stripped(NAME PROGRAM STRIP DEPENDS...): build/ship/NAME, a stripped copy of
# PROGRAM, made with ALL. Symbols and the compiler's notes go; writing a PE file would stamp it
# with the time, unless the date is given.
function(fundpoke_ship_stripped name program strip)
    add_custom_command(
        OUTPUT ${FUNDPOKE_SHIP_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${FUNDPOKE_RELEASE_DATE} ${strip}
                --strip-all --remove-section=.comment --remove-section=.note
                -o ${FUNDPOKE_SHIP_DIR}/${name} ${program}
        DEPENDS ${ARGN}
        COMMENT "Stripping ${name}"
        VERBATIM)
    add_custom_target(ship_${name} ALL DEPENDS ${FUNDPOKE_SHIP_DIR}/${name})
endfunction()

# fundpoke_ship_gzipped(FILE): build/ship/NAME.gz, made with ALL. gzip -n leaves out the name
# and time.
function(fundpoke_ship_gzipped file)
    get_filename_component(name ${file} NAME)
    add_custom_command(
        OUTPUT ${FUNDPOKE_SHIP_DIR}/${name}.gz
        COMMAND ${FUNDPOKE_GZIP} -9n -c ${file} > ${name}.gz
        DEPENDS ${file}
        WORKING_DIRECTORY ${FUNDPOKE_SHIP_DIR})
    add_custom_target(ship_${name} ALL DEPENDS ${FUNDPOKE_SHIP_DIR}/${name}.gz)
endfunction()

# GNU strip where there is one: llvm-strip 14, which clang's builds would take, refuses the
# .rela.plt of a program linked statically against glibc.
find_program(FUNDPOKE_STRIP NAMES strip NAMES_PER_DIR)
if(NOT FUNDPOKE_STRIP)
    set(FUNDPOKE_STRIP ${CMAKE_STRIP})
endif()
set(FUNDPOKE_SHIPPED ${FUNDPOKE_SHIP_DIR}/fundpoke)
fundpoke_ship_stripped(fundpoke $<TARGET_FILE:fundpoke> ${FUNDPOKE_STRIP} fundpoke)
install(PROGRAMS ${FUNDPOKE_SHIPPED} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)

find_program(FUNDPOKE_GZIP gzip REQUIRED)
fundpoke_ship_gzipped(${PROJECT_SOURCE_DIR}/docs/fundpoke.1)
fundpoke_ship_gzipped(${PROJECT_SOURCE_DIR}/docs/debian/changelog)
install(FILES ${FUNDPOKE_SHIP_DIR}/fundpoke.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT linux)
# The Debian package's own documents.
install(FILES ${FUNDPOKE_SHIP_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/docs/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fundpoke COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME fundpoke COMPONENT deb
        EXCLUDE_FROM_ALL)

if(FUNDPOKE_EXE)
    find_program(FUNDPOKE_MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)
    fundpoke_ship_stripped(fundpoke.exe ${FUNDPOKE_EXE} ${FUNDPOKE_MINGW_STRIP} fundpoke_windows
                           ${FUNDPOKE_EXE})
    set(FUNDPOKE_SHIPPED_EXE ${FUNDPOKE_SHIP_DIR}/fundpoke.exe)
endif()
