# The build itself: the programs alone with every optional part off, where
# the libraries of those parts cannot be found.
add_test(NAME build.programs_without_optional_parts
  COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/programs_only_test.sh ${CMAKE_SOURCE_DIR}
          ${LIBRETRO_INCLUDE_DIR})
# A whole build: it goes first.
set_tests_properties(build.programs_without_optional_parts PROPERTIES COST 1000)

# The page tests' and the kit's page tests' packages from npm (web/package.json).
include(${CMAKE_SOURCE_DIR}/cmake/node_modules.cmake)
