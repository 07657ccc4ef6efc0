# mkbgi writes the driver file with the graphics library's own code; it is a
# build tool, so it stays out of bin/.
add_executable(mkbgi ${CMAKE_CURRENT_LIST_DIR}/mkbgi.cpp)
target_link_libraries(mkbgi PRIVATE bgi)
set_target_properties(mkbgi PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The driver file of the graphics library, beside the programs that load it.
set(driver_file_path ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/VGA256.BGI)
add_custom_command(
  OUTPUT ${driver_file_path}
  COMMAND mkbgi ${driver_file_path}
  DEPENDS mkbgi
  COMMENT "Writing the graphics driver file VGA256.BGI"
  VERBATIM)
add_custom_target(driver_file ALL DEPENDS ${driver_file_path})
