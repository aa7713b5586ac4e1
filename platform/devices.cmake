# The output devices of the batch programs: PRN/LPT1, CON and plain paths.
add_library(hz_platform_devices STATIC devices.cpp)
target_include_directories(hz_platform_devices PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hz_platform_devices PUBLIC hz_platform_common hz_platform_print)
