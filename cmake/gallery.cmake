# The gallery: a short preview GIF of each program in docs/gallery/, which
# the README, the pages' index and the package show. Recorded headless, the
# same time of day every run, at the program's speed, from the registry's
# keys and first frame kept (the fires once they have risen); gifsicle packs
# each lossily into a few hundred kB.
#   cmake --build build --target gallery
set(previews)
foreach(program IN LISTS mode13_programs)
  list(APPEND previews "${program}|${mode13_program_${program}_keys}|${mode13_program_${program}_from}")
endforeach()
add_custom_target(gallery
  COMMAND ${CMAKE_COMMAND} "-DPREVIEWS=${previews}" -DBIN=${CMAKE_BINARY_DIR}/bin
          -DOUT=${CMAKE_SOURCE_DIR}/docs/gallery -DSCRATCH=${CMAKE_BINARY_DIR}/gallery
          -P ${CMAKE_CURRENT_LIST_DIR}/record_gallery.cmake
  DEPENDS ${mode13_programs} driver_file default_cloud
  COMMENT "Recording the gallery into docs/gallery"
  VERBATIM)
