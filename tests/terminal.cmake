# Terminal display tests: its key decoder, layout and frame encoder alone,
# then fire2x2 drawing in a real pseudo-terminal.
add_executable(terminal_tests terminal_keys_test.cpp terminal_frame_test.cpp
                              terminal_program_test.cpp terminal_sixel_test.cpp
                              terminal_kitty_test.cpp terminal_probe_test.cpp
                              terminal_output_test.cpp terminal_graphics_test.cpp)
target_link_libraries(terminal_tests PRIVATE test_support display_terminal pc_internal util
                      PkgConfig::SIXEL ZLIB::ZLIB test_main)
add_dependencies(terminal_tests fire2x2 plasma2x2 spin3d palrot driver_file)
gtest_discover_tests(terminal_tests)

# Counts heap allocations while the terminal display shows frames.
if(NOT mode13_sanitized)
  add_executable(terminal_allocation_tests terminal_allocation_test.cpp)
  target_link_libraries(terminal_allocation_tests PRIVATE allocation_counter display_terminal pc_internal util test_main)
  gtest_discover_tests(terminal_allocation_tests)
endif()

# In real terminals: xterm on a virtual X server, and tmux.
add_executable(terminal_real_tests terminal_real_test.cpp)
target_link_libraries(terminal_real_tests PRIVATE test_support pc test_main)
add_dependencies(terminal_real_tests fire2x2)
gtest_discover_tests(terminal_real_tests)
