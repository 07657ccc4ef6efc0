# The mode13 command, the installation and the Debian package, end to end;
# mkicon, which draws the desktop icons; and the registry of programs.
add_executable(icon_tests icon_test.cpp)
target_link_libraries(icon_tests PRIVATE test_support program_list PNG::PNG test_main)
target_compile_definitions(icon_tests PRIVATE MKICON="$<TARGET_FILE:mkicon>"
                           MODE13_ICON_DIR="${CMAKE_BINARY_DIR}/dist/icons")
add_dependencies(icon_tests mkicon mode13_icons)
gtest_discover_tests(icon_tests)

add_test(NAME command.usage_list_and_verdict
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/command_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
add_test(NAME command.first_build_of_one_program
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/first_build_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME install.into_a_prefix
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
add_test(NAME install.debian_package
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
add_test(NAME docs.every_command_runs
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/doc_commands_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# The kit, installed alone: its headers, mode13 new, and the project that
# writes built against it out of tree; its script killed outright.
foreach(case headers new project killed)
  add_test(NAME kit.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/kit_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${case})
endforeach()

# mode13 dev on a virtual X server, against the kit installed alone.
foreach(case reload broken crash ending fullscreen)
  add_test(NAME dev.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/dev_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${case})
endforeach()
# mode13 dev used hard: quick saves, kills, a second session, hostile effects.
foreach(case stale superseded header last_good killed lock shrink memory notices watch destroyed)
  add_test(NAME dev.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/dev_session_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${case})
endforeach()
# Its window's settings through the programs' own table.
add_test(NAME dev.settings
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/dev_settings_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
add_executable(dev_notice_tests dev_notice_test.cpp dev_build_errors_test.cpp)
target_link_libraries(dev_notice_tests PRIVATE dev_notice dev_build_errors font test_main)
gtest_discover_tests(dev_notice_tests)

# The registry of programs: the README's table against it, faulty entries
# stopping the configure, and a program added in a scratch copy that
# every surface picks up.
add_test(NAME registry.readme_table_and_faulty_entries
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/registry_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME registry.an_added_program_everywhere
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/added_program_test.sh ${CMAKE_SOURCE_DIR})

# The house's rules: no source compiled twice, no include directory naming
# another folder, nothing above the PC included by it.
add_test(NAME house.rooms
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/house_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

# The project of mode13 new on every surface, against the kit installed
# alone: as a libretro core in RetroArch, as a page in Chromium, shared,
# the page and the share folder from mode13 dev, and the repository's
# ./mode13 for a folder.
foreach(case core page share dev repository)
  add_test(NAME kit.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/kit_surfaces_test.sh ${CMAKE_SOURCE_DIR}
            ${CMAKE_BINARY_DIR} ${case})
  set_tests_properties(kit.${case} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
