# The web build (make web, with emscripten): the editor's chain, the browser
# display and the page, into one hzedit.html. No SDL, cairo or libpaper:
# the window is the canvas, prints are shown through the pages reader. The
# fonts are the native build's (HZ_HOST_BIN), embedded in the page.
set(HZ_WINDOW OFF)
set(HZ_HOST_BIN "" CACHE PATH "The native build's bin/ folder, whose CCLIB.16 the page embeds")
if(NOT EXISTS "${HZ_HOST_BIN}/CCLIB.16")
  message(FATAL_ERROR "the web build embeds the native build's fonts: give -DHZ_HOST_BIN=FOLDER with CCLIB.16 "
                      "(make web builds it first)")
endif()

add_subdirectory(text)
add_subdirectory(font)
add_subdirectory(pages)
add_subdirectory(platform)
add_subdirectory(editor)
add_subdirectory(web)
