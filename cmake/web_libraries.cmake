# The browser build's libraries, in place of the desktop's: emscripten's own SDL 1.2 (the browser
# decodes the artwork), and libpng and zlib compiled here from their Debian sources, which
# scripts/web-build fetches into MANCALA_WEB_SOURCES.
enable_language(C)
set(MANCALA_WEB_SOURCES "${CMAKE_SOURCE_DIR}/build/web-sources" CACHE PATH
    "folder holding the unpacked libpng and zlib sources")
file(GLOB zlib_dir LIST_DIRECTORIES true "${MANCALA_WEB_SOURCES}/zlib-*")
file(GLOB png_dir LIST_DIRECTORIES true "${MANCALA_WEB_SOURCES}/libpng1.6-*")
if(NOT zlib_dir OR NOT png_dir)
    message(FATAL_ERROR "no zlib and libpng sources in ${MANCALA_WEB_SOURCES}: run scripts/web-build")
endif()

set(zlib_names adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM zlib_names PREPEND "${zlib_dir}/" OUTPUT_VARIABLE zlib_sources)
list(TRANSFORM zlib_sources APPEND ".c")
add_library(web_zlib STATIC ${zlib_sources})
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})

# libpng's ready-made configuration header stands in for its configure step.
set(png_config_dir ${CMAKE_BINARY_DIR}/png-config)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_config_dir}/pnglibconf.h COPYONLY)
set(png_names png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
    pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM png_names PREPEND "${png_dir}/" OUTPUT_VARIABLE png_sources)
list(TRANSFORM png_sources APPEND ".c")
add_library(web_png STATIC ${png_sources})
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${png_config_dir})
target_link_libraries(web_png PUBLIC web_zlib)
# Other people's code: their warnings are theirs.
set_target_properties(web_zlib web_png PROPERTIES COMPILE_OPTIONS "-w")
add_library(PNG::PNG ALIAS web_png)

# emscripten's SDL 1.2 and SDL_image headers come with its compiler; the code is its library.
# Its headers are SDL 1.3's, which name no wheel buttons; the browser reports the wheel as SDL 1.2's
# buttons 4 and 5.
add_library(SDL::SDL INTERFACE IMPORTED)
set_target_properties(SDL::SDL PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "SDL_BUTTON_WHEELUP=4;SDL_BUTTON_WHEELDOWN=5")
set(SDL_IMAGE_INCLUDE_DIRS "")
set(SDL_IMAGE_LIBRARIES "")
