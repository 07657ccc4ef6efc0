# What `cmake --install build --prefix P` puts under P: the programs, the
# reel and pt3,
# their data files, the `mode13` launcher, the manual page, a desktop entry
# and icons for each program, the README, and the libretro core with its info
# file. package.cmake makes a Debian
# package of the same files.
include(GNUInstallDirs)

# The programs look for their data files in the folder they start in: the
# launcher starts them in the data folder.
set(mode13_program_dir lib/mode13)
set(mode13_data_dir ${CMAKE_INSTALL_DATADIR}/mode13)
set(mode13_icon_sizes 48 64 128 256)
set(dist ${CMAKE_BINARY_DIR}/dist)
set(dist_source ${CMAKE_SOURCE_DIR}/dist)

# The version is the project's; the changelog's newest entry must be it.
set(MODE13_VERSION ${PROJECT_VERSION})
file(STRINGS ${dist_source}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^mode13 \\(([^)]+)\\)")
  message(FATAL_ERROR "dist/changelog does not begin with 'mode13 (VERSION)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "dist/changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${dist_source}/changelog)

# The list of programs (the desktop entries'), from the
# registry; the manual page takes it and the README's tables.
set(program_lines)
foreach(program IN LISTS mode13_programs)
  string(APPEND program_lines
         "${mode13_program_${program}_usage}\t${mode13_program_${program}_description}\n")
endforeach()
mode13_write_if_changed(${dist}/programs "${program_lines}")
add_custom_command(
  OUTPUT ${dist}/mode13.1 ${dist}/mode13.1.gz ${dist}/pt3.1.gz ${dist}/changelog.gz
  COMMAND sh ${dist_source}/readme_tables.sh manpage ${CMAKE_SOURCE_DIR}/README.md
          ${dist_source}/mode13.1.in ${MODE13_VERSION} ${dist}/programs > ${dist}/mode13.1.new
  COMMAND ${CMAKE_COMMAND} -E rename ${dist}/mode13.1.new ${dist}/mode13.1
  COMMAND gzip -9nkf ${dist}/mode13.1
  COMMAND sh ${dist_source}/readme_tables.sh manpage ${CMAKE_SOURCE_DIR}/README.md
          ${dist_source}/pt3.1.in ${MODE13_VERSION} ${dist}/programs > ${dist}/pt3.1.new
  COMMAND ${CMAKE_COMMAND} -E rename ${dist}/pt3.1.new ${dist}/pt3.1
  COMMAND gzip -9nf ${dist}/pt3.1
  COMMAND ${CMAKE_COMMAND} -E copy ${dist_source}/changelog ${dist}/changelog
  COMMAND gzip -9nf ${dist}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${dist_source}/readme_tables.sh
          ${dist_source}/mode13.1.in ${dist_source}/pt3.1.in ${dist_source}/changelog ${dist}/programs
  COMMENT "Writing the manual pages from the registry and the README"
  VERBATIM)
add_custom_target(mode13_manual ALL DEPENDS ${dist}/mode13.1.gz ${dist}/pt3.1.gz
                                            ${dist}/changelog.gz)

# Each program's icon is its own frame that the registry names, recorded
# headless at build time.
add_executable(mkicon ${CMAKE_SOURCE_DIR}/tools/mkicon.cpp)
target_link_libraries(mkicon PRIVATE pc_headers PNG::PNG)
set_target_properties(mkicon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(all_icons)
foreach(program ${mode13_programs})
  set(frames ${dist}/frames/${program})
  set(frame ${mode13_program_${program}_icon})
  string(LENGTH ${frame} digits)
  math(EXPR zeros "6 - ${digits}")
  string(REPEAT 0 ${zeros} frame_file)
  string(APPEND frame_file ${frame}.png)
  set(icons)
  set(draw)
  foreach(size ${mode13_icon_sizes})
    set(icon ${dist}/icons/${size}x${size}/mode13-${program}.png)
    list(APPEND icons ${icon})
    list(APPEND draw COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}/icons/${size}x${size}
                     COMMAND mkicon ${frames}/${frame_file} ${size} ${icon})
  endforeach()
  # And one .ico of the sizes Windows shows, for the Windows build's programs.
  set(ico ${dist}/icons/mode13-${program}.ico)
  list(APPEND icons ${ico})
  list(APPEND draw COMMAND mkicon ${frames}/${frame_file} 16,32,48,256 ${ico})
  add_custom_command(
    OUTPUT ${icons}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${frames}
    # Leak checks of a sanitizer build are the tests' business.
    COMMAND ${CMAKE_COMMAND} -E env VGA_DISPLAY=none VGA_KEYS=${frame}:x VGA_CLOCK=12:00:00.00
            VGA_RECORD=${frames}/ ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:${program}>
    ${draw}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${frames}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DEPENDS ${program} mkicon driver_file default_cloud
            ${CMAKE_BINARY_DIR}/bin/VGA256.BGI ${CMAKE_BINARY_DIR}/bin/KOCKA5.PT3
    COMMENT "Drawing the icons of ${program} from its frame ${frame}"
    VERBATIM)
  list(APPEND all_icons ${icons})
endforeach()
add_custom_target(mode13_icons ALL DEPENDS ${all_icons})

install(TARGETS ${mode13_programs} mode13-reel pt3 RUNTIME DESTINATION ${mode13_program_dir})
# The window back end and the video recorder, which the programs load from
# their own folder, the data files and the launcher are the kit's too
# (kit.cmake).
install(TARGETS mode13_window mode13_video LIBRARY DESTINATION ${mode13_program_dir} COMPONENT kit)
install(FILES ${CMAKE_BINARY_DIR}/bin/VGA256.BGI ${CMAKE_BINARY_DIR}/bin/KOCKA5.PT3
        DESTINATION ${mode13_data_dir} COMPONENT kit)
# The launcher finds the programs and data from its own place (launcher/).
install(TARGETS mode13_installed_launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kit)
install(FILES ${dist}/mode13.1.gz ${dist}/pt3.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dist_source}/copyright ${dist}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${dist_source}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME mode13)
# The documentation pages and the README's pictures, so that the installed
# README's links and pictures work.
file(GLOB mode13_doc_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${mode13_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
file(GLOB mode13_gallery CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/gallery/*.gif)
install(FILES ${mode13_gallery} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/gallery)
foreach(size ${mode13_icon_sizes})
  list(TRANSFORM mode13_programs PREPEND ${dist}/icons/${size}x${size}/mode13- OUTPUT_VARIABLE icons)
  list(TRANSFORM icons APPEND .png)
  install(FILES ${icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "set(mode13_program_list \"${dist}/programs\")
set(mode13_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(mode13_applications_dir \"${CMAKE_INSTALL_DATADIR}/applications\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop_entries.cmake)

if(MODE13_LIBRETRO)
  # The libretro core and its info file, in the folders Debian's RetroArch
  # reads under /usr; the core finds the data files from its own place.
  set(mode13_libretro_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro)
  file(RELATIVE_PATH libretro_to_data /${mode13_libretro_dir} /${mode13_data_dir})
  target_compile_definitions(libretro_core PRIVATE MODE13_VERSION="${MODE13_VERSION}"
                             MODE13_DATA_FROM_CORE="${libretro_to_data}")
  configure_file(${CMAKE_SOURCE_DIR}/libretro/mode13_libretro.info.in
                 ${CMAKE_BINARY_DIR}/bin/mode13_libretro.info @ONLY)
  install(TARGETS mode13_libretro LIBRARY DESTINATION ${mode13_libretro_dir})
  install(FILES ${CMAKE_BINARY_DIR}/bin/mode13_libretro.info
          DESTINATION ${CMAKE_INSTALL_DATADIR}/libretro/info)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/kit.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
