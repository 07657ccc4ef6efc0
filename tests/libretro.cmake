# The libretro core: its host linked into a test with programs of the test's
# own; the core itself loaded by a small front end of the test's; and
# Debian's RetroArch running it under a virtual X server.
add_executable(libretro_host_tests libretro_host_test.cpp libretro_keys_test.cpp)
target_include_directories(libretro_host_tests SYSTEM PRIVATE ${LIBRETRO_INCLUDE_DIR})
target_link_libraries(libretro_host_tests PRIVATE host_libretro test_support GTest::gtest_main)
gtest_discover_tests(libretro_host_tests)

# The front end's entry points and loader are shared with libretro_frame,
# which the Windows tests compare the Windows core's frames by.
add_subdirectory(front_end)
add_executable(libretro_core_tests libretro_core_test.cpp)
target_include_directories(libretro_core_tests SYSTEM PRIVATE ${LIBRETRO_INCLUDE_DIR})
target_link_libraries(libretro_core_tests PRIVATE test_support program_list core_front_end
                      PNG::PNG test_main)
target_compile_definitions(libretro_core_tests PRIVATE
  MODE13_LIBRETRO_CORE="$<TARGET_FILE:mode13_libretro>")
add_dependencies(libretro_core_tests mode13_libretro fire2x2 plasma2x2 plasma2x1 palrot spin3d)
gtest_discover_tests(libretro_core_tests)

# Debian's RetroArch under a virtual X server: screenshots against the
# recordings, keys typed into its window, a missing driver file. A core
# built with a sanitizer cannot load into a RetroArch built without.
if(NOT mode13_sanitized)
  add_test(NAME retroarch.runs_the_core
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/retroarch_test.sh ${CMAKE_BINARY_DIR}/bin)
endif()
