add_executable(platform_tests platform_settings_test.cpp platform_vga_test.cpp
  platform_keyboard_test.cpp platform_recorder_test.cpp platform_conversions_test.cpp
  platform_png_test.cpp)
target_link_libraries(platform_tests PRIVATE test_support pc_internal recording runner PNG::PNG
                      test_main)
target_compile_definitions(platform_tests PRIVATE MODE13_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(platform_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")

# Counts heap allocations while programs run frames; its own main. A
# sanitizer brings its own malloc, which the counter cannot stand in for.
if(NOT mode13_sanitized)
  add_executable(allocation_tests allocation_test.cpp)
  target_link_libraries(allocation_tests PRIVATE allocation_counter program_entries pc bgi host
                        GTest::gtest)
  target_compile_definitions(allocation_tests PRIVATE MODE13_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(allocation_tests driver_file default_cloud mode13_video)
  # The video recorder is the module beside the program: beside this one too.
  add_custom_command(TARGET allocation_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:mode13_video>
            $<TARGET_FILE_DIR:allocation_tests>/mode13_video.so
    VERBATIM)
  gtest_discover_tests(allocation_tests)
  # The same with each recording that is one file: GIF and the videos.
  foreach(target run.gif run.mkv run.mp4 run.webm)
    add_test(NAME allocations.recording_${target} COMMAND allocation_tests ${target})
  endforeach()
endif()

# Programs run twice in one process, with reset_machine between.
add_executable(reset_tests platform_reset_test.cpp)
target_link_libraries(reset_tests PRIVATE test_support pc_internal fire_effect plasma_effect bgi
                      test_main)
gtest_discover_tests(reset_tests)

# The per-processor variants' tables and the pick.
add_executable(isa_tests isa_test.cpp)
target_link_libraries(isa_tests PRIVATE test_support fire_effect plasma_effect runner spin3d_points
                      pc window_scale test_main)
gtest_discover_tests(isa_tests)
