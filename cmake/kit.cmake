# The kit: what an effect outside the repository builds against. The PC's
# effect-facing headers, its libraries as two static archives (the PC with
# its back ends, recorders and graphics library; the runner of the
# programs), the same two built for the browser with the page's script and
# template, the libretro core's objects, a CMake package with
# mode13_add_program, and a pkg-config file.
# Installed with everything, or alone: cmake --install build --component kit.

# One archive of the kit, `lib/libNAME.a`, holding the objects of the given
# targets: the same objects as the programs', so that nothing is compiled
# twice.
function(mode13_kit_archive target name)
  list(TRANSFORM ARGN REPLACE "(.+)" "$<TARGET_OBJECTS:\\1>" OUTPUT_VARIABLE objects)
  add_library(${target} STATIC ${objects})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()

# The browser's two archives: a build of its own with Emscripten's
# toolchain, which the native build makes (below) and installs.
if(EMSCRIPTEN)
  mode13_kit_archive(mode13_kit_pc mode13_pc pc settings escaped isa write_all bgi font host
                     host_process display_browser display_none notice)
  mode13_kit_archive(mode13_kit_runner mode13_runner runner)
  return()
endif()

include(CMakePackageConfigHelpers)

# The headers an effect includes; none of them may include another header
# of the PC than these (tests/kit_test.sh checks the installed ones).
set(mode13_kit_headers
  platform/pc/vga.h platform/pc/colour.h platform/pc/keyboard.h platform/pc/random.h
  platform/pc/console.h platform/pc/wrap16.h platform/pc/clones.h platform/bgi/bgi.h
  runner/effect.h runner/direct_mode.h runner/bgi_mode.h platform/pc/program_host.h)
set(mode13_kit_libraries pc settings escaped isa write_all bgi font host host_process native_services
    display_window display_dev display_terminal terminal_screen display_none recording png_folder
    gif_recorder recording_file video_loader)
# A project's libretro core: the core and the PC with the front end's host,
# in one archive beside a list of one program (mode13_add_program writes it).
set(mode13_kit_libretro_libraries libretro_core host_libretro display_libretro display_none
    program_context recording png_folder gif_recorder recording_file video_encoder pc settings
    escaped isa write_all bgi font runner spin3d_points)
if(NOT MODE13_LIBRETRO)
  set(mode13_kit_libretro_libraries)
endif()

# In a release build the kit's objects also carry machine code beside their
# link-time intermediate code, for an effect linked without link-time
# optimisation.
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  foreach(library ${mode13_kit_libraries} ${mode13_kit_libretro_libraries})
    target_compile_options(${library} PRIVATE $<$<CONFIG:Release>:-ffat-lto-objects>)
  endforeach()
endif()
mode13_kit_archive(mode13_kit_pc mode13_pc ${mode13_kit_libraries})
mode13_kit_archive(mode13_kit_runner mode13_runner runner)
if(MODE13_LIBRETRO)
  mode13_kit_archive(mode13_kit_libretro mode13_libretro ${mode13_kit_libretro_libraries})
endif()

# The browser's archives are WebAssembly, the same on every machine.
set(mode13_page_dir ${mode13_data_dir}/web)
set(mode13_web_dir ${mode13_page_dir}/lib)
# The browser's archives, where Emscripten is installed: the
# repository configured again with its toolchain, only the kit's archives
# built. Without it the kit has no page (mode13 web says so).
find_program(MODE13_EM_CONFIG em-config)
option(MODE13_KIT_WEB "Build the kit's browser libraries (needs Emscripten)" ON)
set(mode13_kit_web_dir ${CMAKE_BINARY_DIR}/kit-web)
if(MODE13_KIT_WEB AND MODE13_EM_CONFIG)
  include(ExternalProject)
  ExternalProject_Add(mode13_kit_web
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${mode13_kit_web_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release
               -DMODE13_WEB_KIT=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${mode13_kit_web_dir} --target mode13_kit_pc mode13_kit_runner
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${mode13_kit_web_dir}/lib/libmode13_pc.a ${mode13_kit_web_dir}/lib/libmode13_runner.a)
  install(FILES ${mode13_kit_web_dir}/lib/libmode13_pc.a ${mode13_kit_web_dir}/lib/libmode13_runner.a
          DESTINATION ${mode13_web_dir} COMPONENT kit OPTIONAL)
endif()

set(mode13_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/mode13)
# Multiarch, as Debian lays libraries out; CMake and pkg-config look there.
set(mode13_library_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(mode13_cmake_dir ${mode13_library_dir}/cmake/mode13)
# The sanitizers the archives were built with, which a program linking them
# needs too (empty in an ordinary build).
string(REGEX MATCHALL "-fsanitize=[^ ]+" mode13_kit_sanitizers "${CMAKE_CXX_FLAGS}")
list(JOIN mode13_kit_sanitizers " " mode13_kit_sanitizers_pc)
set(mode13_core_dir ${mode13_data_dir}/libretro)
configure_package_config_file(${dist_source}/mode13Config.cmake.in
  ${dist}/mode13Config.cmake INSTALL_DESTINATION ${mode13_cmake_dir}
  PATH_VARS mode13_include_dir mode13_library_dir mode13_program_dir mode13_data_dir
            mode13_web_dir mode13_page_dir mode13_core_dir)
# One package for the native build and the browser one (32-bit).
write_basic_package_version_file(${dist}/mode13ConfigVersion.cmake VERSION ${MODE13_VERSION}
                                 COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
file(RELATIVE_PATH pc_to_prefix /${mode13_library_dir}/pkgconfig /)
configure_file(${dist_source}/mode13.pc.in ${dist}/mode13.pc @ONLY)

list(TRANSFORM mode13_kit_headers PREPEND ${CMAKE_SOURCE_DIR}/)
install(FILES ${mode13_kit_headers} DESTINATION ${mode13_include_dir} COMPONENT kit)
install(TARGETS mode13_kit_pc mode13_kit_runner ARCHIVE DESTINATION ${mode13_library_dir} COMPONENT kit)
if(MODE13_LIBRETRO)
  install(TARGETS mode13_kit_libretro ARCHIVE DESTINATION ${mode13_library_dir} COMPONENT kit)
endif()
# The core's list of programs, which a project's core defines, its exports
# and its info file; the page's script and template, its index and the
# server of `mode13 web`.
install(FILES ${CMAKE_SOURCE_DIR}/libretro/core_programs.h DESTINATION ${mode13_include_dir}/libretro
        COMPONENT kit)
install(FILES ${CMAKE_SOURCE_DIR}/libretro/exports.map ${CMAKE_SOURCE_DIR}/libretro/effect_libretro.info.in
        DESTINATION ${mode13_core_dir} COMPONENT kit)
install(FILES ${CMAKE_SOURCE_DIR}/web/page.js ${CMAKE_SOURCE_DIR}/web/program.html
              ${CMAKE_SOURCE_DIR}/web/effect_index.html ${CMAKE_SOURCE_DIR}/web/serve.mjs
        DESTINATION ${mode13_page_dir} COMPONENT kit)
install(FILES ${dist}/mode13Config.cmake ${dist}/mode13ConfigVersion.cmake
        DESTINATION ${mode13_cmake_dir} COMPONENT kit)
install(FILES ${dist}/mode13.pc DESTINATION ${mode13_library_dir}/pkgconfig COMPONENT kit)
# The dev session of `mode13 dev`, beside the window module it loads; the module,
# the driver file and the launcher are installed with the programs.
install(TARGETS mode13-dev RUNTIME DESTINATION ${mode13_program_dir} COMPONENT kit)
# What `mode13 new` writes, and the script behind `mode13 new` and `mode13 dev`.
install(FILES ${dist_source}/template/CMakeLists.txt.in ${dist_source}/template/effect.cpp.in
              ${dist_source}/template/README.md.in
        DESTINATION ${mode13_data_dir}/template COMPONENT kit)
# Executable, as its first line says (lintian); the launchers run it with bash.
install(PROGRAMS ${dist_source}/kit.sh DESTINATION ${mode13_data_dir} COMPONENT kit)
