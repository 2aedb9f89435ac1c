# A CPack post-build script: each archive records its files' owner and modes, which come from
# whoever builds it (a user's own uid; folders made under the builder's umask), so it is made
# again as root's build with umask 022 makes it: with that umask and, for a user other than
# root, under fakeroot, where every file is root's (0/0). The same bytes whoever builds.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_root)
if(NOT uid STREQUAL "0")
    if(NOT CPACK_FUNDPOKE_FAKEROOT)
        message(WARNING "fakeroot (Debian: fakeroot) not found: ${CPACK_PACKAGE_FILES} records "
                        "its files as this user's, so its bytes differ from root's build")
    else()
        set(as_root ${CPACK_FUNDPOKE_FAKEROOT} --)
    endif()
endif()
set(again ${CPACK_TOPLEVEL_DIRECTORY}/again)
file(REMOVE_RECURSE ${again})
execute_process(
    COMMAND sh -c "umask 022 && export FUNDPOKE_ARCHIVE_AGAIN=1 && exec \"$@\"" sh ${as_root} ${CPACK_FUNDPOKE_CPACK}
            -G ${CPACK_GENERATOR} --config ${CPACK_OUTPUT_CONFIG_FILE} -B ${again}
    OUTPUT_QUIET RESULT_VARIABLE failed)
get_filename_component(name ${CPACK_PACKAGE_FILES} NAME)
if(failed OR NOT EXISTS ${again}/${name})
    message(FATAL_ERROR "${name}: could not be made again with umask 022 ${as_root}")
endif()
file(COPY_FILE ${again}/${name} ${CPACK_PACKAGE_FILES})
