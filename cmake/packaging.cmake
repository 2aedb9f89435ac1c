# Release archives, made by `cmake --build build --target package`:
#   .tar.gz and .deb: the Linux program, its man page and the web page;
#   .zip: fundpoke.exe, FUNDPOKE.COM, the web page and a plain-text read-me with Windows line
#   ends;
# and the web page on its own, fundpoke-VERSION.html, made with ALL, each with NAME.sha256.

if(FUNDPOKE_PAGE)
    install(FILES ${FUNDPOKE_PAGE} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT linux)
    set(page_release ${CMAKE_BINARY_DIR}/fundpoke-${PROJECT_VERSION}.html)
    add_custom_command(
        OUTPUT ${page_release} ${page_release}.sha256
        COMMAND ${CMAKE_COMMAND} -E copy ${FUNDPOKE_PAGE} ${page_release}
        COMMAND ${CMAKE_COMMAND} -DFILE=${page_release} -P ${PROJECT_SOURCE_DIR}/cmake/checksum.cmake
        DEPENDS fundpoke_web ${FUNDPOKE_PAGE} ${PROJECT_SOURCE_DIR}/cmake/checksum.cmake)
    add_custom_target(fundpoke_page_release ALL DEPENDS ${page_release} ${page_release}.sha256)
endif()

set(FUNDPOKE_PACKAGE_GENERATORS TGZ DEB)
if(FUNDPOKE_EXE AND FUNDPOKE_COM)
    # Made at build time, so that it follows every change of docs/windows-readme.txt.
    set(readme ${FUNDPOKE_SHIP_DIR}/README.TXT)
    add_custom_command(
        OUTPUT ${readme}
        COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/windows-readme.txt -DOUT=${readme}
                -P ${PROJECT_SOURCE_DIR}/cmake/windows-line-ends.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt
                ${PROJECT_SOURCE_DIR}/cmake/windows-line-ends.cmake)
    add_custom_target(ship_README.TXT ALL DEPENDS ${readme})
    install(FILES ${FUNDPOKE_SHIPPED_EXE} ${FUNDPOKE_COM} ${readme} ${FUNDPOKE_PAGE}
            DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
    list(APPEND FUNDPOKE_PACKAGE_GENERATORS ZIP)
else()
    message(STATUS "Windows .zip: needs both fundpoke.exe and FUNDPOKE.COM; left out")
endif()

set(CPACK_GENERATOR ${FUNDPOKE_PACKAGE_GENERATORS})
set(CPACK_PACKAGE_NAME fundpoke)
set(CPACK_PACKAGE_VENDOR "The fundpoke developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Give a SimCity 2000 city a fortune and change its date")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "fundpoke edits a saved SimCity 2000 city (a .sc2 file) in place: it gives\n"
    "the city a very large amount of money and changes its date by overwriting\n"
    "two single bytes, which it finds through a built-in table of ten known\n"
    "arrangements of the file's opening bytes. It changes nothing until the user\n"
    "confirms that a backup exists.")
# Every file in the archives carries the release's date (a SOURCE_DATE_EPOCH set by the caller
# wins).
set(CPACK_FUNDPOKE_RELEASE_DATE ${FUNDPOKE_RELEASE_DATE})
# The archives record their files as root's (0/0), with folders 755, whoever builds them: a user
# other than root, or a umask other than 022, makes them again (cpack-generators.cmake,
# archive-again.cmake).
find_program(FUNDPOKE_FAKEROOT fakeroot DOC "fakeroot, to make the archives as root's as a user")
set(CPACK_FUNDPOKE_FAKEROOT ${FUNDPOKE_FAKEROOT})
set(CPACK_FUNDPOKE_CPACK ${CMAKE_CPACK_COMMAND})
set(CPACK_FUNDPOKE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# Each archive comes with NAME.sha256, for a user to check what was downloaded.
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# A reserved domain: the address can never reach anyone by mistake.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The fundpoke developers <fundpoke@developers.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
if(NOT FUNDPOKE_PROGRAM_STATIC)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generators.cmake)
include(CPack)
