# The point cloud: file reading, transform and frame rules as functions; the
# program and the pt3 tool end to end.
add_executable(spin3d_unit_tests spin3d_point_file_test.cpp spin3d_transform_test.cpp
  spin3d_frame_test.cpp)
target_link_libraries(spin3d_unit_tests PRIVATE test_support spin3d_effect test_main)
gtest_discover_tests(spin3d_unit_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")

add_executable(spin3d_program_tests spin3d_program_test.cpp)
target_link_libraries(spin3d_program_tests PRIVATE test_support spin3d_effect test_main)
add_dependencies(spin3d_program_tests spin3d driver_file default_cloud)
gtest_discover_tests(spin3d_program_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")

add_executable(pt3_tool_tests pt3_tool_test.cpp)
target_link_libraries(pt3_tool_tests PRIVATE test_support spin3d_points test_main)
add_dependencies(pt3_tool_tests pt3 default_cloud)
gtest_discover_tests(pt3_tool_tests)
