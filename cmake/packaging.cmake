# Release archives, made by `cmake --build build --target package`:
#   .tar.gz and .deb: the Linux program and its man page;
#   .zip: fundpoke.exe, FUNDPOKE.COM and a plain-text read-me with Windows line ends.

set(FUNDPOKE_PACKAGE_GENERATORS TGZ DEB)
if(FUNDPOKE_EXE AND FUNDPOKE_COM)
    file(READ ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt readme)
    string(REPLACE "\n" "\r\n" readme "${readme}")
    file(WRITE ${CMAKE_BINARY_DIR}/README.TXT "${readme}")
    install(FILES ${FUNDPOKE_EXE} ${FUNDPOKE_COM} ${CMAKE_BINARY_DIR}/README.TXT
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
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The fundpoke developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generators.cmake)
include(CPack)
