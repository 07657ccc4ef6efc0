# The recorders in-process: GIF pacing and encoding, the frame queue, the
# video encoder (linked here, as the libretro core links it).
add_executable(recording_tests recording_gif_test.cpp recording_queue_test.cpp)
target_link_libraries(recording_tests PRIVATE test_support pc_internal recording video_encoder
                      GTest::gtest_main)
gtest_discover_tests(recording_tests)

# The real programs recording, read back by ffprobe, ffmpeg, pngcheck and giflib.
add_executable(recording_programs_tests recording_programs_test.cpp)
target_link_libraries(recording_programs_tests PRIVATE test_support GTest::gtest_main)
gtest_discover_tests(recording_programs_tests PROPERTIES TIMEOUT 300)
