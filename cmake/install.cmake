# What `cmake --install` and the release archives ship: stripped copies of the programs (the
# build folder keeps its own with their symbols) and a compressed man page.
include(GNUInstallDirs)
# The release's date, as in docs/debian/changelog (2026-12-22 12:00 UTC). Every shipped file and
# archive entry carries it, so that two builds of one commit give the same bytes.
set(FUNDPOKE_RELEASE_DATE 1797940800)
set(FUNDPOKE_SHIP_DIR ${CMAKE_BINARY_DIR}/ship)
file(MAKE_DIRECTORY ${FUNDPOKE_SHIP_DIR})

# Symbols, and the compiler's notes, which a user's copy has no use for.
set(FUNDPOKE_STRIP_FLAGS --strip-all --remove-section=.comment --remove-section=.note)
set(FUNDPOKE_SHIPPED ${FUNDPOKE_SHIP_DIR}/fundpoke${CMAKE_EXECUTABLE_SUFFIX})
add_custom_command(
    OUTPUT ${FUNDPOKE_SHIPPED}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${FUNDPOKE_RELEASE_DATE} ${CMAKE_STRIP}
            ${FUNDPOKE_STRIP_FLAGS} -o ${FUNDPOKE_SHIPPED} $<TARGET_FILE:fundpoke>
    DEPENDS fundpoke
    COMMENT "Stripping the shipped program"
    VERBATIM)
add_custom_target(fundpoke_shipped ALL DEPENDS ${FUNDPOKE_SHIPPED})
install(PROGRAMS ${FUNDPOKE_SHIPPED} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)

if(WIN32)
    return()
endif()

# gzip -n leaves out the name and time, so the archives come out the same at every build.
find_program(FUNDPOKE_GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${FUNDPOKE_SHIP_DIR}/fundpoke.1.gz
    COMMAND ${FUNDPOKE_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/fundpoke.1 > fundpoke.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/fundpoke.1
    WORKING_DIRECTORY ${FUNDPOKE_SHIP_DIR})
add_custom_command(
    OUTPUT ${FUNDPOKE_SHIP_DIR}/changelog.gz
    COMMAND ${FUNDPOKE_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/debian/changelog > changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/debian/changelog
    WORKING_DIRECTORY ${FUNDPOKE_SHIP_DIR})
add_custom_target(fundpoke_docs ALL DEPENDS ${FUNDPOKE_SHIP_DIR}/fundpoke.1.gz
                                            ${FUNDPOKE_SHIP_DIR}/changelog.gz)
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
    add_custom_command(
        OUTPUT ${FUNDPOKE_SHIP_DIR}/fundpoke.exe
        # Writing a PE file stamps it with the time, unless the date is given.
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${FUNDPOKE_RELEASE_DATE}
                ${FUNDPOKE_MINGW_STRIP} ${FUNDPOKE_STRIP_FLAGS} -o ${FUNDPOKE_SHIP_DIR}/fundpoke.exe
                ${FUNDPOKE_EXE}
        DEPENDS fundpoke_windows ${FUNDPOKE_EXE}
        COMMENT "Stripping fundpoke.exe"
        VERBATIM)
    add_custom_target(fundpoke_exe_shipped ALL DEPENDS ${FUNDPOKE_SHIP_DIR}/fundpoke.exe)
    set(FUNDPOKE_SHIPPED_EXE ${FUNDPOKE_SHIP_DIR}/fundpoke.exe)
endif()
