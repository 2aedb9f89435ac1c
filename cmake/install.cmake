# What `cmake --install` and the release archives ship: stripped copies of the programs (the
# build folder keeps its own with their symbols) and compressed documents, all in build/ship/.
include(GNUInstallDirs)
# The release's date, as in docs/debian/changelog (2026-12-22 12:00 UTC). Every shipped file and
# archive entry carries it, so that two builds of one commit give the same bytes.
set(FUNDPOKE_RELEASE_DATE 1797940800)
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

set(FUNDPOKE_SHIPPED ${FUNDPOKE_SHIP_DIR}/fundpoke${CMAKE_EXECUTABLE_SUFFIX})
fundpoke_ship_stripped(fundpoke${CMAKE_EXECUTABLE_SUFFIX} $<TARGET_FILE:fundpoke> ${CMAKE_STRIP}
                       fundpoke)
install(PROGRAMS ${FUNDPOKE_SHIPPED} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)

if(WIN32)
    return()
endif()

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
