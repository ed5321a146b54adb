# The browser build's program folder: the page, the program and its preloaded files (artwork,
# sounds, help text), that is index.html, mancala.js, mancala.wasm and mancala.data, the web app's
# manifest and icons, and the service worker that keeps them all for offline play, ready to
# publish as static files; and, not kept for offline play, the screenshots/ that the package's
# metainfo names at the page's public address.
set(MANCALA_WEB_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "program folder of the web page")
set(web_dir ${CMAKE_SOURCE_DIR}/src/platform/web)

add_library(platform_web STATIC src/platform/platform_web.cpp src/platform/platform_web_surface.cpp
    src/platform/platform_input.cpp src/platform/platform_keys.cpp)
target_include_directories(platform_web PUBLIC src/platform)
target_link_libraries(platform_web PUBLIC SDL::SDL)

add_executable(mancala src/psp_main.cpp)
target_link_libraries(mancala PRIVATE mancala_core platform_web)
set_target_properties(mancala PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MANCALA_WEB_DIR})
# The game's loops block as on the desktop; asyncify lets each pause give the browser its turn.
# No pause is ever reached through a function pointer (the search's are), so calls through them
# are left as they are: a smaller program and a faster search.
target_link_options(mancala PRIVATE
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT -sASYNCIFY_STACK_SIZE=16384 -sALLOW_MEMORY_GROWTH -sFORCE_FILESYSTEM -lidbfs.js
    -sENVIRONMENT=web "SHELL:--pre-js ${web_dir}/storage.js" "SHELL:--pre-js ${web_dir}/sound.js"
    --use-preload-plugins
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/images@/game/images"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/sounds@/game/sounds"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/help.txt@/game/help.txt")
file(GLOB sound_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sounds/*.wav)
file(GLOB screenshot_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/screenshots/*.png)
set_property(TARGET mancala APPEND PROPERTY LINK_DEPENDS
    ${web_dir}/storage.js ${web_dir}/sound.js ${CMAKE_SOURCE_DIR}/help.txt ${sound_files}
    ${web_dir}/index.html ${web_dir}/manifest.webmanifest ${web_dir}/sw.js.in
    ${CMAKE_SOURCE_DIR}/icons/mancala-192.png ${CMAKE_SOURCE_DIR}/icons/mancala-512.png
    ${screenshot_files})
add_custom_command(TARGET mancala POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_dir}/index.html ${MANCALA_WEB_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_dir}/manifest.webmanifest
        ${MANCALA_WEB_DIR}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/icons/mancala-192.png
        ${MANCALA_WEB_DIR}/icon-192.png
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/icons/mancala-512.png
        ${MANCALA_WEB_DIR}/icon-512.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MANCALA_WEB_DIR}/screenshots
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${screenshot_files} ${MANCALA_WEB_DIR}/screenshots
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${MANCALA_WEB_DIR} -DTEMPLATE=${web_dir}/sw.js.in
        -P ${CMAKE_SOURCE_DIR}/cmake/web_service_worker.cmake
    VERBATIM)
