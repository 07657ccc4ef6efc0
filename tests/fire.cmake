add_executable(fire_tests fire_test.cpp fire_programs_test.cpp)
target_link_libraries(fire_tests PRIVATE test_support fire_effect runner pc test_main)
add_dependencies(fire_tests fire4x4 fire2x4 fire2x2 fire2x1)
gtest_discover_tests(fire_tests)
