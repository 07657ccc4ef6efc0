# Plasma: tables, palette and field as functions; the two programs end to end.
add_executable(plasma_unit_tests plasma_tables_test.cpp plasma_field_test.cpp)
target_link_libraries(plasma_unit_tests PRIVATE test_support plasma_effect test_main)
gtest_discover_tests(plasma_unit_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")

add_executable(plasma_program_tests plasma_programs_test.cpp)
target_link_libraries(plasma_program_tests PRIVATE test_support plasma_effect test_main)
add_dependencies(plasma_program_tests plasma2x2 plasma2x1)
gtest_discover_tests(plasma_program_tests PROPERTIES ENVIRONMENT "VGA_DISPLAY=none")
