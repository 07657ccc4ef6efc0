# Hot loops built once per instruction set, and the fastest the processor
# runs picked when the program loads (isa.h: pc::fastest, capped by
# MODE13_ISA): the one way code here has variants per processor.
#
# mode13_isa_variants(TARGET NAMESPACE STEM): the loops of STEM.inc, beside
# the CMakeLists.txt that calls this, compiled into TARGET once for each set
# (the baseline always, and on x86-64 AVX2 and AVX-512, the compiler told it
# may use them), each time inside namespace NAMESPACE::SET after STEM.h,
# with NAMESPACE::SET::built_for() answering the set it was compiled for.
# STEM.h declares each set's functions and their table; STEM.inc defines
# them, reading pc::compiled_isa where a set wants a loop of its own.
function(mode13_isa_variants target namespace stem)
  set(sets baseline)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT EMSCRIPTEN)
    list(APPEND sets avx2 avx512)
  endif()
  set(options_avx2 -mavx2)
  set(options_avx512 -mavx512bw -mavx512vl -mprefer-vector-width=512)
  foreach(set IN LISTS sets)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${stem}_${set}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Written by mode13_isa_variants: ${stem}.inc for ${set}.
#include \"${CMAKE_CURRENT_SOURCE_DIR}/${stem}.h\"

namespace ${namespace}::${set} {
#include \"${CMAKE_CURRENT_SOURCE_DIR}/${stem}.inc\"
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
