# The recorders in-process: GIF pacing and encoding, the frame queue, the
# video encoder (linked here, as the libretro core links it).
add_executable(recording_tests recording_gif_test.cpp recording_queue_test.cpp)
target_link_libraries(recording_tests PRIVATE test_support pc_internal recording video_encoder
                      test_main)
gtest_discover_tests(recording_tests)

# The real programs recording, read back by ffprobe, ffmpeg, pngcheck and giflib.
add_executable(recording_programs_tests recording_programs_test.cpp)
target_link_libraries(recording_programs_tests PRIVATE test_support test_main)
gtest_discover_tests(recording_programs_tests PROPERTIES TIMEOUT 300)

# Captures pressed at known retraces in-process, the recording's file under
# other runs and a moved folder, the watchdog; the video module beside it.
add_executable(capture_tests capture_test.cpp)
target_link_libraries(capture_tests PRIVATE test_support pc_internal recording_file
                      test_main)
add_dependencies(capture_tests mode13_video)
add_custom_command(TARGET capture_tests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:mode13_video>
          $<TARGET_FILE_DIR:capture_tests>/mode13_video.so
  VERBATIM)
gtest_discover_tests(capture_tests)

# A disk whose write-back fails, for the recording tests: preloaded.
add_library(failing_fsync MODULE support/failing_fsync.cpp)
set_target_properties(failing_fsync PROPERTIES PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
add_dependencies(recording_programs_tests failing_fsync)
