# The browser build: every program is a page, NAME.html (from one template)
# loading NAME.js, NAME.wasm and the pages' script page.js, plus an index of
# them all with the documentation as HTML and, where recorded, the gallery's previews.
set(page_links "<a href=\"index.html\">all programs</a>\n    <a href=\"README.html\">README</a>")
foreach(program ${mode13_programs})
  set_target_properties(${program} PROPERTIES SUFFIX ".js")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/program.html
                 ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${program}.html @ONLY)
  target_link_options(${program} PRIVATE
    # The programs wait for the retrace in a loop: the wait hands control
    # back to the browser and resumes at the next deadline.
    -sASYNCIFY
    # exit() ends the run, so the page learns the exit code.
    -sEXIT_RUNTIME=1
    # NAME.js defines createProgram, which starts a fresh run each call.
    -sMODULARIZE=1 -sEXPORT_NAME=createProgram
    # The page sets the environment and catches standard output.
    "-sEXPORTED_RUNTIME_METHODS=['FS','ENV']"
    -sENVIRONMENT=web)
endforeach()

# The programs read their data files from the current folder, which in the
# page's file system is /: the graphics library's driver file, and whatever
# the effect's library names in its MODE13_DATA_FILES. The files come from a
# native build, since the tools that write them need native libraries.
foreach(program ${mode13_programs})
  set(files)
  if(mode13_program_${program}_mode STREQUAL bgi)
    list(APPEND files VGA256.BGI)
  endif()
  get_target_property(effect_files ${mode13_program_${program}_library} MODE13_DATA_FILES)
  if(effect_files)
    list(APPEND files ${effect_files})
  endif()
  foreach(file IN LISTS files)
    if(NOT EXISTS ${MODE13_DATA_DIR}/${file})
      message(FATAL_ERROR "${MODE13_DATA_DIR}/${file} is missing: build the release preset "
                          "first (cmake --preset release && cmake --build build), or point "
                          "MODE13_DATA_DIR at a folder that holds it")
    endif()
    target_link_options(${program} PRIVATE "SHELL:--embed-file ${MODE13_DATA_DIR}/${file}@/${file}")
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${MODE13_DATA_DIR}/${file})
  endforeach()
endforeach()

# The index: one item for each program, from the registry.
set(program_items)
foreach(program ${mode13_programs})
  set(text "${mode13_program_${program}_description}")
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  # A sentence, as the page shows it.
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND program_items "  <li data-program=\"${program}\">
    <a href=\"${program}.html\"><img class=\"preview\" src=\"gallery/${program}.gif\" \
alt=\"${program} running\" onerror=\"livePreview(this)\"></a>
    <h2><a href=\"${program}.html\">${program}</a></h2>
    <p>${first}${rest}.</p>
  </li>
")
endforeach()
string(REGEX REPLACE "\n$" "" program_items "${program_items}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/index.html ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/index.html @ONLY)

foreach(file web/page.js)
  get_filename_component(name ${file} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/${file} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name} COPYONLY)
endforeach()
# The README and docs/ rendered as HTML, by the Markdown renderer that
# web/package.json names, which the build installs from npm.
find_program(NODE node REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/node_modules.cmake)
if(NOT TARGET node_modules)
  message(FATAL_ERROR "The documentation pages need npm (Debian: npm) for their Markdown renderer")
endif()
file(GLOB doc_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
list(TRANSFORM doc_pages REPLACE "^.*/([^/]*)\\.md$" "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/docs/\\1.html"
     OUTPUT_VARIABLE doc_pages_html)
add_custom_command(
  OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/README.html ${doc_pages_html}
  COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/render-docs.mjs ${CMAKE_SOURCE_DIR}
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render-docs.mjs ${CMAKE_SOURCE_DIR}/README.md ${doc_pages}
  COMMENT "Rendering the documentation as HTML")
add_custom_target(documentation_pages ALL DEPENDS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/README.html)
add_dependencies(documentation_pages node_modules)
# The index shows gallery/NAME.gif for each program recorded into docs/gallery
# (a live preview otherwise); a GIF added there is picked up by the next build.
file(GLOB gallery CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/gallery/*.gif)
file(REMOVE_RECURSE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/gallery)
foreach(gif ${gallery})
  get_filename_component(name ${gif} NAME)
  configure_file(${gif} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/gallery/${name} COPYONLY)
endforeach()
