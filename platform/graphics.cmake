# The editor's machine: graphics library over an in-memory screen, the window
# (SDL2) and headless displays, the keyboard and mouse driver they deliver,
# the input script and screen dump, and the printer port.
add_library(hz_platform_graphics STATIC
  graphics.cpp
  display_window.cpp
  window_view.cpp
  display_headless.cpp
  input_script.cpp
  screen_dump.cpp
  editor_keyboard.cpp
  editor_mouse.cpp
  printer_port.cpp
  typed_text.cpp)
target_include_directories(hz_platform_graphics PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hz_platform_graphics PUBLIC hz_platform_common PRIVATE hz_font PkgConfig::SDL2)
