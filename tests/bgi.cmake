# The graphics library and its driver file on their own, then palrot end to
# end (it needs the program and the driver file the build writes).
add_executable(bgi_library_tests bgi_library_test.cpp bgi_driver_file_test.cpp)
target_link_libraries(bgi_library_tests PRIVATE test_support bgi test_main)
add_dependencies(bgi_library_tests driver_file)
gtest_discover_tests(bgi_library_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none;VGA_PACE=none")

add_executable(bgi_palrot_tests bgi_palrot_test.cpp)
target_link_libraries(bgi_palrot_tests PRIVATE test_support palrot_effect test_main)
add_dependencies(bgi_palrot_tests palrot driver_file)
gtest_discover_tests(bgi_palrot_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")
