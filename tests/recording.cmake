# Interim: the new recorders build here until the platform's rooms land.
add_library(recording_new STATIC ${CMAKE_SOURCE_DIR}/platform/recording/gif_encoder.cpp)
target_link_libraries(recording_new PUBLIC platform GIF::GIF)

add_executable(recording_tests recording_gif_test.cpp)
target_link_libraries(recording_tests PRIVATE recording_new test_support GTest::gtest_main)
gtest_discover_tests(recording_tests)
