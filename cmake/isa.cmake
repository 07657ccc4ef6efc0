# Hot loops built once per instruction set: STEM_baseline.cpp always, and on
# x86-64 STEM_avx2.cpp and STEM_avx512.cpp with the compiler told it may use
# those sets. Each file includes the same loop bodies into a namespace of its
# own; the module picks the fastest its processor runs when it loads.
function(mode13_isa_sources target stem)
  target_sources(${target} PRIVATE ${stem}_baseline.cpp)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT EMSCRIPTEN)
    target_sources(${target} PRIVATE ${stem}_avx2.cpp ${stem}_avx512.cpp)
    set_source_files_properties(${stem}_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
    set_source_files_properties(${stem}_avx512.cpp PROPERTIES COMPILE_OPTIONS
                                "-mavx512bw;-mavx512vl;-mprefer-vector-width=512")
  endif()
endfunction()
