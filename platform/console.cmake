# The text console of hzfont: screen and line input, and its own keyboard and
# mouse driver (the terminal's keys and mouse reports). Programs that link it
# must not link another implementation of keyboard.h or mouse_driver.h.
add_library(hz_platform_console STATIC
  ${CMAKE_CURRENT_LIST_DIR}/console_terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_mouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_input.cpp)
target_include_directories(hz_platform_console PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hz_platform_console PUBLIC hz_platform_common)
