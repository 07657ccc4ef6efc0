# The window back end's scaling and keys alone (no window needed).
add_executable(window_tests window_scale_test.cpp window_keys_test.cpp window_notice_test.cpp)
target_link_libraries(window_tests PRIVATE window_parts pc test_support test_main)
gtest_discover_tests(window_tests)

# A real window under a virtual X server: a typed key closes it; Pause,
# Print Screen and Ctrl+Pause; fullscreen, also on a server of several
# modes; the picture shown; the stats of a stopped run; the server going away
# under it; another client destroying the window (also under openbox) or killing its connection;
# Ctrl+F5, a capture, the pointer; no window to open; a server that never
# answers, or stops answering mid-run.
foreach(case key hotkeys fullscreen modes picture stopped gone closed closedwm notices renderer shm killed
        screenshot capture capturepaused
        pointer nowindow unanswered stalled)
  add_test(NAME window.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh ${CMAKE_BINARY_DIR}/bin ${case})
endforeach()
# A capture of 20 s loses no retrace beyond a run without one, in a window
# and fullscreen at 3840x2880 (as root, at a real-time priority). Each runs
# alone: the suite's own windows at 4K, and its other real-time runs, would
# share the memory and the processors its two runs are compared on.
foreach(case window fullscreen)
  add_test(NAME window.capturepace_${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/capture_pace_test.sh ${CMAKE_BINARY_DIR}/bin ${case})
  set_tests_properties(window.capturepace_${case} PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()
# Through ./mode13, as a user starts it.
add_test(NAME window.launcher
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh ${CMAKE_BINARY_DIR}/bin launcher
          ${CMAKE_SOURCE_DIR})

# The window tests look at the pointer as the X server shows it.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes x11)
add_executable(cursor_probe cursor_probe.cpp)
target_link_libraries(cursor_probe PRIVATE PkgConfig::XFIXES)
# An X server that takes connections and never answers, or stops relaying.
add_executable(x_server_stub x_server_stub.cpp)
