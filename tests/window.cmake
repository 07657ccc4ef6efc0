# The window back end's scaling and keys alone (no window needed).
add_executable(window_tests window_scale_test.cpp window_keys_test.cpp)
target_link_libraries(window_tests PRIVATE window_parts pc GTest::gtest_main)
gtest_discover_tests(window_tests)

# A real window under a virtual X server: a typed key closes it; Pause,
# Print Screen and Ctrl+Pause; fullscreen, also on a server of several modes; the picture shown; the stats of a stopped run; the server going away under it;
# another client destroying the window or killing its connection.
foreach(case key hotkeys fullscreen modes picture gone closed killed stopped)
  add_test(NAME window.${case}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh ${CMAKE_BINARY_DIR}/bin ${case})
endforeach()
