# The kit: what an effect outside the repository builds against. The PC's
# effect-facing headers, its libraries as two static archives (the PC with
# its back ends, recorders and graphics library; the frames of the
# programs), a CMake package with mode13_add_program, and a pkg-config file.
# Installed with everything, or alone: cmake --install build --component kit.
include(CMakePackageConfigHelpers)

# The headers an effect includes; none of them may include another header
# of the PC than these (tests/kit_test.sh checks the installed ones).
set(mode13_kit_headers
  platform/pc/vga.h platform/pc/colour.h platform/pc/keyboard.h platform/pc/random.h
  platform/pc/console.h platform/pc/wrap16.h platform/pc/clones.h platform/bgi/bgi.h
  frame/effect.h frame/direct_mode.h frame/bgi_mode.h)
set(mode13_kit_libraries pc settings write_all bgi font host host_process native_services
    display_window display_dev display_terminal display_none recording recording_file video_loader)

# The same objects as the programs', so that nothing is compiled twice; in
# a release build they also carry machine code beside their link-time
# intermediate code, for an effect linked without link-time optimisation.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  foreach(library ${mode13_kit_libraries} frame)
    target_compile_options(${library} PRIVATE $<$<CONFIG:Release>:-ffat-lto-objects>)
  endforeach()
endif()
list(TRANSFORM mode13_kit_libraries REPLACE "(.+)" "$<TARGET_OBJECTS:\\1>" OUTPUT_VARIABLE
     kit_objects)
add_library(mode13_kit_pc STATIC ${kit_objects})
add_library(mode13_kit_frame STATIC $<TARGET_OBJECTS:frame>)
set_target_properties(mode13_kit_pc PROPERTIES OUTPUT_NAME mode13_pc
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set_target_properties(mode13_kit_frame PROPERTIES OUTPUT_NAME mode13_frame
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

set(mode13_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/mode13)
# Multiarch, as Debian lays libraries out; CMake and pkg-config look there.
set(mode13_library_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(mode13_cmake_dir ${mode13_library_dir}/cmake/mode13)
# The sanitizers the archives were built with, which a program linking them
# needs too (empty in an ordinary build).
string(REGEX MATCHALL "-fsanitize=[^ ]+" mode13_kit_sanitizers "${CMAKE_CXX_FLAGS}")
list(JOIN mode13_kit_sanitizers " " mode13_kit_sanitizers_pc)
configure_package_config_file(${dist_source}/mode13Config.cmake.in
  ${dist}/mode13Config.cmake INSTALL_DESTINATION ${mode13_cmake_dir}
  PATH_VARS mode13_include_dir mode13_library_dir mode13_program_dir mode13_data_dir)
write_basic_package_version_file(${dist}/mode13ConfigVersion.cmake VERSION ${MODE13_VERSION}
                                 COMPATIBILITY SameMinorVersion)
file(RELATIVE_PATH pc_to_prefix /${mode13_library_dir}/pkgconfig /)
configure_file(${dist_source}/mode13.pc.in ${dist}/mode13.pc @ONLY)

list(TRANSFORM mode13_kit_headers PREPEND ${CMAKE_SOURCE_DIR}/)
install(FILES ${mode13_kit_headers} DESTINATION ${mode13_include_dir} COMPONENT kit)
install(TARGETS mode13_kit_pc mode13_kit_frame ARCHIVE DESTINATION ${mode13_library_dir}
        COMPONENT kit)
install(FILES ${dist}/mode13Config.cmake ${dist}/mode13ConfigVersion.cmake
        DESTINATION ${mode13_cmake_dir} COMPONENT kit)
install(FILES ${dist}/mode13.pc DESTINATION ${mode13_library_dir}/pkgconfig COMPONENT kit)
# The host of `mode13 dev`, beside the window module it loads; the module,
# the driver file and the launcher are installed with the programs.
install(TARGETS mode13-dev RUNTIME DESTINATION ${mode13_program_dir} COMPONENT kit)
# What `mode13 new` writes, and the script behind `mode13 new` and `mode13 dev`.
install(FILES ${dist_source}/template/CMakeLists.txt.in ${dist_source}/template/effect.cpp.in
              ${dist_source}/template/README.md.in
        DESTINATION ${mode13_data_dir}/template COMPONENT kit)
# Executable, as its first line says (lintian); the launchers run it with bash.
install(PROGRAMS ${dist_source}/kit.sh DESTINATION ${mode13_data_dir} COMPONENT kit)
