# fundpoke.html from the shared sources and platform/web/, for the web toolchain: one page that
# holds everything it needs, the module inlined, and works opened straight from disk.
find_program(FUNDPOKE_WASM_LD NAMES wasm-ld wasm-ld-14 REQUIRED)
find_program(FUNDPOKE_WASM_OPT wasm-opt REQUIRED)

# Freestanding, like the DOS build; bulk memory turns copies into single instructions, so the
# module needs no memcpy of its own.
set(FUNDPOKE_WEB_FLAGS -ffreestanding -nostdlib -Oz -mbulk-memory)
add_library(fundpoke_web_objects OBJECT ${FUNDPOKE_CORE_SOURCES} platform/web/web.cpp)
target_include_directories(fundpoke_web_objects PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(fundpoke_web_objects PRIVATE ${FUNDPOKE_LEAN_FLAGS} ${FUNDPOKE_WEB_FLAGS})

# The imports that wait for the page: a key, the second look at the city after the answer, the
# city's bytes, and the close that writes a city in place.
set(waiting env.key_read,env.file_reopen,env.file_read_at,env.file_close)
set(raw ${CMAKE_BINARY_DIR}/fundpoke-raw.wasm)
set(module ${CMAKE_BINARY_DIR}/fundpoke.wasm)
add_custom_command(
    OUTPUT ${module}
    COMMAND ${FUNDPOKE_WASM_LD} --no-entry --strip-all -z stack-size=16384
            --initial-memory=131072 $<TARGET_OBJECTS:fundpoke_web_objects> -o ${raw}
    COMMAND ${FUNDPOKE_WASM_OPT} -Oz --asyncify --pass-arg=asyncify-imports@${waiting} ${raw}
            -o ${module}
    DEPENDS fundpoke_web_objects $<TARGET_OBJECTS:fundpoke_web_objects>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking fundpoke.wasm")

set(page ${CMAKE_BINARY_DIR}/fundpoke.html)
set(web ${PROJECT_SOURCE_DIR}/web)
add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DWEB=${web} -DOUT=${page}
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
    DEPENDS ${module} ${web}/page.html ${web}/page.css ${web}/page.js ${web}/fundpoke.js
            ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
    COMMENT "Making fundpoke.html")
add_custom_target(fundpoke_page ALL DEPENDS ${page})
