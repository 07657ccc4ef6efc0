# The registry of programs, programs/registry.txt, read through
# programs/registry.sh (which checks it): a faulty entry stops the configure
# with the script's one line. Sets
#   mode13_programs                    the names, in the registry's order
#   mode13_program_<name>_<field>      library effect mode argument icon keys
#                                      from description usage, and header and
#                                      call (what its main includes and does)
# and writes, under ${CMAKE_BINARY_DIR}/generated, the C++ view of it.
set(mode13_registry ${CMAKE_SOURCE_DIR}/programs/registry.txt)
# usage and description last: a list element may hold brackets there.
set(mode13_registry_fields name library effect mode argument icon keys from usage description)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${mode13_registry} ${CMAKE_SOURCE_DIR}/programs/registry.sh)
execute_process(
  COMMAND sh ${CMAKE_SOURCE_DIR}/programs/registry.sh -f ${mode13_registry} ${mode13_registry_fields}
  OUTPUT_VARIABLE registry_table
  ERROR_VARIABLE registry_error
  RESULT_VARIABLE registry_status)
if(NOT registry_status EQUAL 0)
  string(STRIP "${registry_error}" registry_error)
  message(FATAL_ERROR "The registry of programs is faulty:\n  ${registry_error}")
endif()

set(mode13_programs)
string(REPLACE "\n" ";" registry_lines "${registry_table}")
foreach(line IN LISTS registry_lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" cells "${line}")
  list(GET cells 0 program)
  list(APPEND mode13_programs ${program})
  foreach(field IN LISTS mode13_registry_fields)
    list(POP_FRONT cells value)
    set(mode13_program_${program}_${field} "${value}")
  endforeach()
  # What a main does: include the effect's header and hand the effect to the
  # runner of its mode.
  string(REGEX REPLACE "::.*" "" namespace "${mode13_program_${program}_effect}")
  set(mode13_program_${program}_header "${namespace}.h")
  set(mode13_program_${program}_call
      "runner::run_${mode13_program_${program}_mode}_mode(${mode13_program_${program}_effect})")
endforeach()

# Writes `text` to `path` unless it holds it already, so that nothing that
# includes it rebuilds for nothing.
function(mode13_write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# A C++ string literal of `text`.
function(mode13_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# program_list.h: the registry as data, for whatever lists the programs.
set(generated ${CMAKE_BINARY_DIR}/generated)
list(LENGTH mode13_programs program_count)
set(rows)
foreach(program IN LISTS mode13_programs)
  mode13_cxx_string(description "${mode13_program_${program}_description}")
  set(takes_file false)
  if(mode13_program_${program}_argument STREQUAL FILE)
    set(takes_file true)
  endif()
  set(graphics false)
  if(mode13_program_${program}_mode STREQUAL bgi)
    set(graphics true)
  endif()
  string(APPEND rows "    {\"${program}\", ${description}, ${graphics}, ${takes_file}, "
                     "${mode13_program_${program}_icon}},\n")
endforeach()
mode13_write_if_changed(${generated}/program_list.h
"// Written by CMake from programs/registry.txt: edit that instead.
#pragma once

#include <array>

namespace registry {

struct Program {
    const char* name;
    const char* description; // what it shows, one line
    bool graphics_library;   // runs through the graphics library (else direct mode)
    bool takes_file;         // takes one file name as its argument
    int icon_frame;          // the frame its icon is drawn from
};

inline constexpr std::array<Program, ${program_count}> list{{
${rows}}};

} // namespace registry
")

# program_entries.h: each program's main as a function and its effect, in
# the same order, for what holds them all (the libretro core, the tests).
set(includes)
set(functions)
set(entries)
set(effects)
foreach(program IN LISTS mode13_programs)
  list(APPEND includes "#include \"${mode13_program_${program}_header}\"")
  string(APPEND functions "inline void run_${program}() {\n    ${mode13_program_${program}_call};\n}\n")
  string(APPEND entries "    run_${program},\n")
  string(APPEND effects "    &${mode13_program_${program}_effect},\n")
endforeach()
list(REMOVE_DUPLICATES includes)
list(JOIN includes "\n" includes)
mode13_write_if_changed(${generated}/program_entries.h
"// Written by CMake from programs/registry.txt: edit that instead.
#pragma once

#include \"bgi_mode.h\"
#include \"direct_mode.h\"
${includes}

#include <array>

namespace registry {

${functions}
// The mains of registry::list, in its order.
inline constexpr std::array<void (*)(), ${program_count}> entries{{
${entries}}};
// Their effects, in the same order.
inline constexpr std::array<const runner::Effect*, ${program_count}> effects{{
${effects}}};

} // namespace registry
")
add_library(program_list INTERFACE)
target_include_directories(program_list INTERFACE ${generated})
# program_entries.h with the libraries it needs (made later, by effects/).
set(effect_libraries)
foreach(program IN LISTS mode13_programs)
  list(APPEND effect_libraries ${mode13_program_${program}_library})
endforeach()
list(REMOVE_DUPLICATES effect_libraries)
add_library(program_entries INTERFACE)
target_link_libraries(program_entries INTERFACE program_list runner ${effect_libraries})
