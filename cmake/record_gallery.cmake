# Records each of PREVIEWS ("program|keys|first frame kept") from BIN into
# OUT/PROGRAM.gif by way of SCRATCH; the gallery target runs it.
find_program(GIFSICLE gifsicle)
if(NOT GIFSICLE)
  message(FATAL_ERROR "the gallery needs gifsicle (Debian: gifsicle)")
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH} ${OUT})
foreach(preview IN LISTS PREVIEWS)
  string(REPLACE "|" ";" fields "${preview}")
  list(GET fields 0 program)
  list(GET fields 1 keys)
  list(GET fields 2 first)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VGA_DISPLAY=none VGA_CLOCK=12:00:00.00
                          VGA_KEYS=${keys} VGA_RECORD=${SCRATCH}/${program}.gif ./${program}
                  WORKING_DIRECTORY ${BIN} INPUT_FILE /dev/null OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  # A new name beside the old, renamed over it once whole.
  execute_process(COMMAND ${GIFSICLE} --no-warnings --colors 255 --unoptimize ${SCRATCH}/${program}.gif
                          "#${first}-"
                  COMMAND ${GIFSICLE} --no-warnings -O3 --lossy=80 --colors 64
                          -o ${OUT}/${program}.gif.new
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${OUT}/${program}.gif.new ${OUT}/${program}.gif)
  file(SIZE ${OUT}/${program}.gif size)
  message("docs/gallery/${program}.gif ${size} bytes")
endforeach()
