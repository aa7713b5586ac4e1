# The editor's machine: graphics library over an in-memory screen, the
# headless display, the keyboard and mouse driver the displays deliver, the
# input script and screen dump, and the printer port. No SDL here.
add_library(hz_platform_graphics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_headless.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_dump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_mouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printer_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/typed_text.cpp)
target_include_directories(hz_platform_graphics PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hz_platform_graphics PUBLIC hz_platform_common hz_platform_print PRIVATE hz_font)

# The window display (windowDisplay), which every program over the graphics
# library links in one of two forms, as objects of its own: the SDL2 window,
# which only hzedit (and the window's own tests) link, or a stand-in that
# refuses HZ_DISPLAY=window, for the benchmark, the tests of everything else,
# and hzedit itself when HZ_WINDOW is off. A program that links neither does
# not link.
add_library(hz_platform_no_window OBJECT ${CMAKE_CURRENT_LIST_DIR}/display_no_window.cpp)
target_link_libraries(hz_platform_no_window PUBLIC hz_platform_graphics)
if(HZ_WINDOW)
  add_library(hz_platform_window OBJECT ${CMAKE_CURRENT_LIST_DIR}/display_window.cpp)
  target_link_libraries(hz_platform_window PUBLIC hz_platform_graphics PRIVATE PkgConfig::SDL2)
else()
  add_library(hz_platform_window ALIAS hz_platform_no_window)
endif()
