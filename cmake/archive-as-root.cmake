# A CPack post-build script for the .tar.gz and the .zip: each records its files' owner, which is
# whoever built them, so that a build by another user than root gives other bytes. Made again
# under fakeroot, where every file is root's, the archive records 0/0 (root/root) whoever builds
# it, as root's own build does. (The .deb generator writes 0/0 itself.)
if(NOT CPACK_FUNDPOKE_FAKEROOT)
    message(WARNING "fakeroot (Debian: fakeroot) not found: ${CPACK_PACKAGE_FILES} records "
                    "its files as owned by this user, not by root, so its bytes differ from "
                    "root's build")
    return()
endif()
set(again ${CPACK_TOPLEVEL_DIRECTORY}/as-root)
file(REMOVE_RECURSE ${again})
execute_process(
    COMMAND ${CPACK_FUNDPOKE_FAKEROOT} -- ${CPACK_FUNDPOKE_CPACK} -G ${CPACK_GENERATOR} --config
            ${CPACK_OUTPUT_CONFIG_FILE} -B ${again}
    OUTPUT_QUIET RESULT_VARIABLE failed)
get_filename_component(name ${CPACK_PACKAGE_FILES} NAME)
if(failed OR NOT EXISTS ${again}/${name})
    message(FATAL_ERROR "${name}: could not be made again under fakeroot")
endif()
file(COPY_FILE ${again}/${name} ${CPACK_PACKAGE_FILES})
