# Hot loops built once per instruction set, and the fastest the processor
# runs picked when the program first runs them (isa.h: pc::fastest, capped
# by MODE13_ISA): the one way code here has variants per processor.
#
# mode13_isa_variants(TARGET NAMESPACE STEM FUNCTION:TYPE...): the loops of
# STEM.inc, beside the CMakeLists.txt that calls this, compiled into TARGET
# once for each set (the baseline always, and on x86-64 AVX2 and AVX-512,
# the compiler told it may use them), each time inside namespace
# NAMESPACE::SET, where built_for() answers the set it was compiled for.
# STEM.h names each FUNCTION's pointer TYPE and ends by including
# STEM_variants.h, written here: each set's declarations and, for each
# FUNCTION, the table FUNCTION_variants from the plainest set up. STEM.inc
# defines the functions, reading pc::compiled_isa where a set wants a loop
# of its own.
function(mode13_isa_variants target namespace stem)
  set(sets baseline)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT EMSCRIPTEN)
    list(APPEND sets avx2 avx512)
  endif()
  set(options_avx2 -mavx2)
  set(options_avx512 -mavx512bw -mavx512vl -mprefer-vector-width=512)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  set(declarations "")
  set(tables "")
  foreach(set IN LISTS sets)
    string(APPEND declarations "namespace ${set} {\n")
    foreach(entry IN LISTS ARGN)
      string(REPLACE ":" ";" entry "${entry}")
      list(GET entry 0 function)
      list(GET entry 1 type)
      string(APPEND declarations "std::remove_pointer_t<${type}> ${function};\n")
    endforeach()
    string(APPEND declarations "pc::Isa built_for();\n} // namespace ${set}\n")
  endforeach()
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 function)
    list(GET entry 1 type)
    string(APPEND tables "inline constexpr std::array ${function}_variants{\n")
    foreach(set IN LISTS sets)
      string(APPEND tables "    pc::IsaVariant<${type}>{pc::Isa::${set}, ${set}::${function}},\n")
    endforeach()
    string(APPEND tables "};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${stem}_variants.h CONTENT
"// Written by mode13_isa_variants for the end of ${stem}.h: the functions of
// ${stem}.inc in each instruction set built, and their tables.
#pragma once

#include <array>
#include <type_traits>

namespace ${namespace} {
${declarations}
${tables}
} // namespace ${namespace}
")
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  foreach(set IN LISTS sets)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${stem}_${set}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Written by mode13_isa_variants: ${stem}.inc for ${set}.
#include \"${source}/${stem}.h\"

namespace ${namespace}::${set} {
#include \"${source}/${stem}.inc\"
pc::Isa built_for() {
    return pc::compiled_isa;
}
} // namespace ${namespace}::${set}
")
    target_sources(${target} PRIVATE ${file})
    if(options_${set})
      set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${options_${set}}")
    endif()
  endforeach()
endfunction()
